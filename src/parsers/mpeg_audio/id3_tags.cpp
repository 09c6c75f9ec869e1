#include "parsers/mpeg_audio/id3_tags.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/property_ids.h"
#include "model/tag_text.h"
#include "parsers/mpeg_audio/id3_tables.h"
#include "parsers/mpeg_audio/id3v2_frames.h"
#include "platform/text.h"

namespace klarvo {
namespace {

constexpr uint32_t kId3v2SizeOffset = 6;
// Tags that follow each other at the start are looked through up to this
// many.
constexpr int kMaxLeadingTags = 16;

// Tag header flags. Unsynchronisation (a 00 byte put after every FF that
// precedes a byte of E0 or more, or 00) covers the whole body in versions
// 2.2 and 2.3 and every frame in 2.4; version 2.2 uses the second flag for
// a compression it never defined, 2.3 and 2.4 for an extended header; a
// 2.4 tag may end in a 10-byte footer ("3DI").
constexpr uint8_t kFlagUnsynchronisation = 0x80;
constexpr uint8_t kFlagExtendedHeader = 0x40;
constexpr uint8_t kFlagFooter = 0x10;
constexpr uint32_t kId3v2FooterSize = 10;

constexpr uint8_t kId3v22Major = 2;
constexpr uint8_t kId3v23Major = 3;
constexpr uint8_t kId3v24Major = 4;

// Frame headers: version 2.2 a three-character identifier and a 24-bit
// size; 2.3 and 2.4 four characters, a 32-bit size (syncsafe in 2.4) and
// two flag bytes.
constexpr uint32_t kFrameHeaderSize22 = 6;
constexpr uint32_t kFrameHeaderSize = 10;
// The second flag byte: in 2.3 compression (a 4-byte decompressed size
// first), encryption (a method byte) and grouping (a group byte); in 2.4
// grouping, compression, encryption, unsynchronisation and a data length
// (a 4-byte syncsafe size first).
constexpr uint8_t kFrame23Compressed = 0x80;
constexpr uint8_t kFrame23Encrypted = 0x40;
constexpr uint8_t kFrame23Grouped = 0x20;
constexpr uint8_t kFrame24Grouped = 0x40;
constexpr uint8_t kFrame24Compressed = 0x08;
constexpr uint8_t kFrame24Encrypted = 0x04;
constexpr uint8_t kFrame24Unsynchronised = 0x02;
constexpr uint8_t kFrame24DataLength = 0x01;
constexpr uint32_t kGroupByteSize = 1;
constexpr uint32_t kDataLengthSize = 4;

// Bounds of one tag's walk: frames looked at, and the bytes of a tag whose
// whole body is unsynchronised (read at once and decoded in memory; the
// title, artist and album frames come first in real tags, pictures last).
constexpr int kMaxFrames = 1024;
constexpr uint32_t kMaxUnsynchronisedBody = 256 * 1024;

// ID3v1: "TAG", then fixed fields of single-byte text, the genre byte last.
// Version 1.1 keeps the track number in the last byte of the comment field
// when the byte before it is 0.
constexpr uint32_t kId3v1Size = 128;
constexpr uint32_t kId3v1FieldSize = 30;
constexpr uint32_t kId3v1TitleOffset = 3;
constexpr uint32_t kId3v1ArtistOffset = 33;
constexpr uint32_t kId3v1AlbumOffset = 63;
constexpr uint32_t kId3v1YearOffset = 93;
constexpr uint32_t kId3v1YearSize = 4;
constexpr uint32_t kId3v1CommentOffset = 97;
constexpr uint32_t kId3v11CommentSize = 28;
constexpr uint32_t kId3v11ZeroOffset = 125;
constexpr uint32_t kId3v11TrackOffset = 126;
constexpr uint32_t kId3v1GenreOffset = 127;

// Removes the 00 that unsynchronisation put after each FF.
void Resynchronise(std::vector<uint8_t>* bytes) {
  size_t out = 0;
  for (size_t i = 0; i < bytes->size(); ++i) {
    (*bytes)[out++] = (*bytes)[i];
    if ((*bytes)[i] == 0xFF && i + 1 < bytes->size() && (*bytes)[i + 1] == 0) ++i;
  }
  bytes->resize(out);
}

// The body of one tag, wherever it is: its bytes by offset.
class TagBody {
 public:
  virtual ~TagBody() = default;
  virtual uint64_t Size() const = 0;
  // The n bytes at offset: where the body holds them, or copied into
  // scratch; null when they are not all there.
  virtual const uint8_t* View(uint64_t offset, uint32_t n, std::vector<uint8_t>* scratch) = 0;
  // The n bytes at offset into out; false when they are not all there.
  bool Copy(uint64_t offset, uint8_t* out, uint32_t n) {
    std::vector<uint8_t> scratch;
    const uint8_t* bytes = View(offset, n, &scratch);
    if (bytes == nullptr) return false;
    if (n != 0) std::memcpy(out, bytes, n);
    return true;
  }
};

class MemoryBody final : public TagBody {
 public:
  MemoryBody(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  uint64_t Size() const override { return size_; }
  const uint8_t* View(uint64_t offset, uint32_t n, std::vector<uint8_t>*) override {
    if (offset > size_ || n > size_ - offset) return nullptr;
    return bytes_ + offset;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

// A body read where it stands in the file, a chunk at a time: the frames of
// a small tag come in one read, and a large picture is stepped over instead
// of read.
class ReaderBody final : public TagBody {
 public:
  ReaderBody(ByteReader* reader, uint64_t start, uint64_t size)
      : reader_(reader), start_(start), size_(size) {}
  uint64_t Size() const override { return size_; }
  const uint8_t* View(uint64_t offset, uint32_t n, std::vector<uint8_t>* scratch) override {
    if (offset > size_ || n > size_ - offset) return nullptr;
    if (offset >= chunk_start_ && offset - chunk_start_ <= held_ &&
        n <= held_ - (offset - chunk_start_)) {
      return chunk_ + (offset - chunk_start_);
    }
    if (!reader_->Seek(static_cast<int64_t>(start_ + offset), kSeekBegin)) return nullptr;
    if (n > kChunkSize) {
      scratch->resize(n);
      return reader_->ReadBytes(scratch->data(), n) == n ? scratch->data() : nullptr;
    }
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kChunkSize, size_ - offset));
    chunk_start_ = offset;
    held_ = reader_->ReadBytes(chunk_, want);
    return n <= held_ ? chunk_ : nullptr;
  }

 private:
  static constexpr uint32_t kChunkSize = 4096;

  ByteReader* reader_;
  uint64_t start_;
  uint64_t size_;
  uint64_t chunk_start_ = 0;
  uint32_t held_ = 0;
  uint8_t chunk_[kChunkSize];
};

// Where the frames start: after the extended header, whose size field
// counts itself in version 2.4 and does not in 2.3.
bool FramesStart(const Id3v2Header& header, TagBody* body, uint64_t* start) {
  *start = 0;
  if (header.major == kId3v22Major || (header.flags & kFlagExtendedHeader) == 0) return true;
  uint8_t field[4];
  if (!body->Copy(0, field, sizeof field)) return false;
  uint64_t size = header.major == kId3v24Major ? LoadSyncsafe28(field)
                                               : uint64_t{sizeof field} + LoadU32BE(field);
  if (size > body->Size()) return false;
  *start = size;
  return true;
}

// Reads the frames of one tag body that feed a property. The walk ends at
// the padding (a zero identifier byte), at a frame claiming more than the
// body still holds, or after kMaxFrames frames.
void WalkFrames(const Id3v2Header& header, TagBody* body, PropertyStore* store) {
  const bool v22 = header.major == kId3v22Major;
  const bool v24 = header.major == kId3v24Major;
  const uint32_t headerSize = v22 ? kFrameHeaderSize22 : kFrameHeaderSize;
  const uint64_t size = body->Size();
  uint64_t pos = 0;
  if (!FramesStart(header, body, &pos)) return;
  Id3WalkState state;
  std::vector<uint8_t> scratch;
  for (int i = 0; i < kMaxFrames && pos <= size && size - pos >= headerSize; ++i) {
    const uint8_t* frame = body->View(pos, headerSize, &scratch);
    if (frame == nullptr || frame[0] == 0) return;
    uint32_t identifier = v22 ? (LoadU32BE(frame) >> 8) : LoadU32BE(frame);
    uint32_t frameSize = v22   ? (LoadU32BE(frame + 2) & 0xFFFFFF)
                         : v24 ? LoadSyncsafe28(frame + 4)
                               : LoadU32BE(frame + 4);
    pos += headerSize;
    if (frameSize > size - pos) return;
    const Id3FrameRow* row = FindId3Frame(identifier, v22);
    uint64_t dataStart = pos;
    pos += frameSize;
    if (row == nullptr) continue;
    if (row->kind == Id3FrameKind::kPicture) {
      ReadId3v2Frame(*row, nullptr, 0, &state, store);
      continue;
    }
    uint32_t dataSize = frameSize;
    bool unsynchronised = v24 && (header.flags & kFlagUnsynchronisation) != 0;
    const uint8_t flags = v22 ? 0 : frame[9];
    uint32_t prefix = 0;
    if (header.major == kId3v23Major) {
      if ((flags & (kFrame23Compressed | kFrame23Encrypted)) != 0) continue;
      if ((flags & kFrame23Grouped) != 0) prefix += kGroupByteSize;
    } else if (v24) {
      if ((flags & (kFrame24Compressed | kFrame24Encrypted)) != 0) continue;
      if ((flags & kFrame24Grouped) != 0) prefix += kGroupByteSize;
      if ((flags & kFrame24DataLength) != 0) prefix += kDataLengthSize;
      if ((flags & kFrame24Unsynchronised) != 0) unsynchronised = true;
    }
    if (prefix > dataSize) continue;
    dataStart += prefix;
    dataSize -= prefix;
    // A tag value is read up to kMaxTagValueBytes: text beyond is dropped.
    const uint32_t valueSize = dataSize < kMaxTagValueBytes ? dataSize : kMaxTagValueBytes;
    const uint8_t* value = body->View(dataStart, valueSize, &scratch);
    if (value == nullptr) return;
    if (unsynchronised) {
      std::vector<uint8_t> data(value, value + valueSize);
      Resynchronise(&data);
      ReadId3v2Frame(*row, data.data(), static_cast<uint32_t>(data.size()), &state, store);
    } else {
      ReadId3v2Frame(*row, value, valueSize, &state, store);
    }
  }
}

// Walks one tag whose body stands in body. A version the walk does not know
// (before 2.2, after 2.4) is passed over, as is a version 2.2 tag marked
// compressed.
void ReadTag(const Id3v2Header& header, TagBody* body, PropertyStore* store) {
  if (header.major < kId3v22Major || header.major > kId3v24Major) return;
  if (header.major == kId3v22Major && (header.flags & kFlagExtendedHeader) != 0) return;
  bool wholeBodyUnsynchronised =
      header.major != kId3v24Major && (header.flags & kFlagUnsynchronisation) != 0;
  if (!wholeBodyUnsynchronised) {
    WalkFrames(header, body, store);
    return;
  }
  uint64_t size = body->Size();
  std::vector<uint8_t> bytes(size < kMaxUnsynchronisedBody ? size : kMaxUnsynchronisedBody);
  if (!body->Copy(0, bytes.data(), static_cast<uint32_t>(bytes.size()))) return;
  Resynchronise(&bytes);
  MemoryBody plain(bytes.data(), bytes.size());
  WalkFrames(header, &plain, store);
}

// The bytes a tag takes after its header: the body and a version 2.4
// footer.
uint64_t TagTail(const Id3v2Header& header) {
  uint64_t tail = header.bodySize;
  if (header.major >= kId3v24Major && (header.flags & kFlagFooter) != 0) tail += kId3v2FooterSize;
  return tail;
}

}  // namespace

bool ParseId3v2Header(const uint8_t* bytes, Id3v2Header* header) {
  if (std::memcmp(bytes, "ID3", 3) != 0) return false;
  header->major = bytes[3];
  header->revision = bytes[4];
  header->flags = bytes[5];
  header->bodySize = LoadSyncsafe28(bytes + kId3v2SizeOffset);
  return true;
}

bool FindId3v2TagsEnd(ByteReader* reader, uint64_t* end) {
  const uint64_t size = reader->GetSize();
  uint64_t pos = 0;
  for (int i = 0; i < kMaxLeadingTags; ++i) {
    uint8_t bytes[kId3v2HeaderSize];
    Id3v2Header header;
    if (size - pos < kId3v2HeaderSize || !reader->Seek(static_cast<int64_t>(pos), kSeekBegin) ||
        reader->ReadBytes(bytes, kId3v2HeaderSize) != kId3v2HeaderSize ||
        !ParseId3v2Header(bytes, &header)) {
      break;
    }
    uint64_t tail = TagTail(header);
    if (tail > size - pos - kId3v2HeaderSize) return false;
    pos += kId3v2HeaderSize + tail;
  }
  *end = pos;
  return true;
}

bool ReadId3v2Tags(PropertyStore* store, ByteReader* reader) {
  for (;;) {
    uint8_t bytes[kId3v2HeaderSize];
    uint32_t got = 0;
    Id3v2Header header;
    const uint64_t start = reader->Tell();
    if (!reader->Read(bytes, kId3v2HeaderSize, &got) || got != kId3v2HeaderSize ||
        !ParseId3v2Header(bytes, &header)) {
      reader->Seek(static_cast<int64_t>(start), kSeekBegin);
      return true;
    }
    // A body that the data cannot hold whole (a size of 0 included) is
    // short.
    const uint64_t size = reader->GetSize();
    const uint64_t bodyStart = reader->Tell();
    if (header.bodySize == 0 || bodyStart > size || header.bodySize > size - bodyStart) {
      return false;
    }
    ReaderBody body(reader, bodyStart, header.bodySize);
    ReadTag(header, &body, store);
    // A footer that the data does not hold is not counted.
    uint64_t tail = TagTail(header);
    if (tail > size - bodyStart) tail = header.bodySize;
    reader->Seek(static_cast<int64_t>(bodyStart + tail), kSeekBegin);
  }
}

bool ReadId3v2Tag(const uint8_t* bytes, size_t size, PropertyStore* store) {
  Id3v2Header header;
  if (bytes == nullptr || size < kId3v2HeaderSize || !ParseId3v2Header(bytes, &header)) {
    return false;
  }
  if (header.bodySize > size - kId3v2HeaderSize) return false;
  MemoryBody body(bytes + kId3v2HeaderSize, header.bodySize);
  ReadTag(header, &body, store);
  return true;
}

void ReadId3v1Tag(PropertyStore* store, ByteReader* reader) {
  if (!reader->Seek(-static_cast<int64_t>(kId3v1Size), kSeekEnd)) return;
  uint8_t tag[kId3v1Size] = {};
  if (reader->ReadBytes(tag, kId3v1Size) == 0 || std::memcmp(tag, "TAG", 3) != 0) return;
  // Title, artist and album replace what an ID3v2 tag gave, even when
  // empty, as they always have; the fields added later only fill what the
  // ID3v2 tags left unset.
  struct Field {
    uint32_t offset;
    PropertyId id;
  } constexpr kFields[] = {
      {kId3v1TitleOffset, prop::kTitle},
      {kId3v1ArtistOffset, prop::kAuthor},
      {kId3v1AlbumOffset, prop::kAlbum},
  };
  // A field converts to at most one unit per byte.
  char16_t text[kId3v1FieldSize + 1];
  auto convert = [&tag, &text](uint32_t offset, uint32_t size) {
    return platform::AnsiToUtf16(reinterpret_cast<const char*>(tag + offset), size, text,
                                 sizeof text / sizeof text[0]);
  };
  for (const Field& field : kFields) {
    store->SetString(field.id, text, convert(field.offset, kId3v1FieldSize));
  }
  uint8_t genre = tag[kId3v1GenreOffset];
  if (genre < kId3GenreCount) store->SetString(prop::kGenre, Id3Genres[genre]);

  bool v11 = tag[kId3v11ZeroOffset] == 0 && tag[kId3v11TrackOffset] != 0;
  auto fill = [store, &text, &convert](PropertyId id, uint32_t offset, uint32_t size) {
    size_t n = convert(offset, size);
    while (n > 0 && text[n - 1] == u' ') --n;
    if (n > 0 && store->Lookup(id) == nullptr) store->SetString(id, text, n);
  };
  fill(prop::kDate, kId3v1YearOffset, kId3v1YearSize);
  fill(prop::kComment, kId3v1CommentOffset, v11 ? kId3v11CommentSize : kId3v1FieldSize);
  if (v11 && store->Lookup(prop::kTrack) == nullptr) {
    // The track byte in decimal, without leading zeros.
    char16_t digits[3];
    size_t n = 0;
    const uint8_t track = tag[kId3v11TrackOffset];
    if (track >= 100) digits[n++] = static_cast<char16_t>(u'0' + track / 100);
    if (track >= 10) digits[n++] = static_cast<char16_t>(u'0' + track / 10 % 10);
    digits[n++] = static_cast<char16_t>(u'0' + track % 10);
    store->SetString(prop::kTrack, digits, n);
  }
}

}  // namespace klarvo
