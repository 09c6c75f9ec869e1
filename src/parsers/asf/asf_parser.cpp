#include "parsers/asf/asf_parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "parsers/asf/asf_guids.h"

namespace klarvo {
namespace {

// Every object starts with its identifier and a 64-bit size that counts
// both; no object is smaller.
constexpr uint32_t kObjectHeaderSize = 24;
// What follows the Header Object's size before its first sub-object: the
// object count (4) and two reserved bytes.
constexpr int64_t kHeaderObjectRest = 6;
// Bit 1 of the File Properties flags; bit 0 (broadcast) is not consulted.
constexpr uint32_t kFileFlagSeekable = 0x2;
// Play durations and prerolls: 100-ns units per millisecond.
constexpr uint64_t kHundredNsPerMs = 10000;
// No source holds 2^62 bytes: a larger distance is damage, and refusing it
// keeps every source's position arithmetic far from overflow.
constexpr uint64_t kMaxSkipDistance = uint64_t{1} << 62;
// The least room a text buffer is given when it must grow: most texts of a
// header fit in it, so one buffer serves them all.
constexpr size_t kMinTextRoom = 64;

// The index of the first zero unit among the units UTF-16 units at bytes,
// or units when there is none. Four units at a time: a 64-bit word has a
// zero 16-bit lane exactly when the classic borrow test finds one.
uint32_t TerminatorIndex(const uint8_t* bytes, uint32_t units) {
  constexpr uint64_t kLaneLow = 0x0001000100010001;
  constexpr uint64_t kLaneHigh = 0x8000800080008000;
  uint32_t i = 0;
  for (; units - i >= 4; i += 4) {
    uint64_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    if (((word - kLaneLow) & ~word & kLaneHigh) != 0) break;
  }
  while (i < units && (bytes[2 * i] | bytes[2 * i + 1]) != 0) ++i;
  return i;
}

}  // namespace

// The container type, the seekable flag and the two stream flags are stored
// once the walk is over (SelectStreams): a file that is taken always has its
// container type decided by its streams, whatever the open hint said.
AsfParser::AsfParser(ByteReader* reader, PropertyStore* store, int32_t /*type*/)
    : reader_(reader), store_(store) {
  std::fill(std::begin(direct_index_), std::end(direct_index_), kNoStream);
}

int32_t AsfParser::Parse() {
  uint64_t header_start = reader_->Tell();
  uint8_t id[asf::kGuidSize];
  if (!reader_->ReadExact(id, asf::kGuidSize) || asf::GuidFromBytes(id) != asf::kGuidHeaderObject)
    return kFail;
  // The header's declared end bounds where an object's own size may move the
  // walk (see WalkObjects); a size that does not arrive bounds nothing.
  uint64_t header_size = 0;
  if (reader_->ReadU64LEExact(&header_size) && header_size <= UINT64_MAX - header_start)
    header_end_ = header_start + header_size;
  reader_->Skip(kHeaderObjectRest);
  WalkObjects();
  return SelectStreams() ? kOk : kFail;
}

void AsfParser::WalkObjects() {
  // The objects the walk reads; every other one is passed over by its size.
  struct ObjectHandler {
    Guid id;
    void (AsfParser::*read)(uint64_t size);
  };
  static constexpr ObjectHandler kHandlers[] = {
      {asf::kGuidFilePropertiesObject, &AsfParser::ReadFileProperties},
      {asf::kGuidStreamPropertiesObject, &AsfParser::ReadStreamProperties},
      {asf::kGuidHeaderExtensionObject, &AsfParser::ReadHeaderExtension},
      {asf::kGuidStreamBitratePropertiesObject, &AsfParser::ReadStreamBitrates},
      {asf::kGuidCodecListObject, &AsfParser::ReadCodecList},
      {asf::kGuidContentDescriptionObject, &AsfParser::ReadContentDescription},
      {asf::kGuidExtendedContentDescriptionObject, &AsfParser::ReadExtendedContentDescription},
  };

  for (;;) {
    uint64_t start = reader_->Tell();
    // The identifier and the size in one read; size bytes that do not arrive
    // read as 0, as for every field.
    uint8_t header[kObjectHeaderSize] = {};
    uint32_t got = reader_->ReadBytes(header, kObjectHeaderSize);
    // An identifier that cannot be read whole is the end of the data.
    if (got < asf::kGuidSize) break;
    Guid id = asf::GuidFromBytes(header);
    uint64_t size = LoadU64LE(header + asf::kGuidSize);
    // The first index object ends the walk: what follows it is never needed,
    // and its presence is what makes a seekable file seekable.
    if (id == asf::kGuidSimpleIndexObject || id == asf::kGuidIndexObject) {
      indexed_ = seekable_;
      break;
    }
    if (id == asf::kGuidZero) break;

    const ObjectHandler* handler = nullptr;
    for (const ObjectHandler& h : kHandlers) {
      if (h.id == id) {
        handler = &h;
        break;
      }
    }
    if (handler != nullptr) {
      (this->*handler->read)(size);
      // Known objects are read field by field. One whose fields point back
      // to or before its own start would have the walk read it again and
      // again; it ends the walk instead.
      uint64_t after = reader_->Tell();
      if (after <= start) break;
      // A handler leaves the reader where the object's fields end. Where they
      // end short of its declared end inside the header (16-bit text lengths
      // that wrapped, fields a newer writer added), the next object starts at
      // that declared end, not in the middle of this one's data. Fields that
      // run to or past the declared end, or a declared end beyond the
      // header, leave the walk where the fields put it.
      if (size <= header_end_ && start <= header_end_ - size && after < start + size)
        SkipForward(start + size - after);
      continue;
    }

    // Any other object, the Data Object among them, is passed over by its
    // full 64-bit size, so the media data itself is never read.
    if (got < kObjectHeaderSize || size < kObjectHeaderSize) break;
    if (id == asf::kGuidDataObject && !has_data_) {
      has_data_ = true;
      data_start_ = start;
      data_size_ = size;
    }
    if (!SkipForward(size - kObjectHeaderSize)) break;
  }
}

void AsfParser::ReadFileProperties(uint64_t /*size*/) {
  ReadGuidField();                          // file ID
  reader_->Skip(24);                        // file size, creation date, data packets count
  uint64_t play_duration = ReadU64Field();  // 100-ns units, preroll included
  ReadU64Field();                           // send duration
  uint32_t preroll_ms = reader_->ReadU32LE();
  reader_->Skip(4);  // high half of the preroll
  uint32_t flags = reader_->ReadU32LE();
  seekable_ = (flags & kFileFlagSeekable) != 0;
  uint32_t min_packet_size = reader_->ReadU32LE();
  uint32_t max_packet_size = reader_->ReadU32LE();
  reader_->Skip(4);  // maximum bit rate
  // Packets of one fixed size can be stepped through; the two sizes differ
  // only in files whose packets carry their own lengths.
  packet_size_ = min_packet_size == max_packet_size ? min_packet_size : 0;

  // The play duration counts the preroll; what is played is the rest. A
  // preroll longer than the whole play duration leaves nothing, not a
  // duration wrapped around to millennia.
  uint64_t preroll = static_cast<uint64_t>(preroll_ms) * kHundredNsPerMs;
  play_duration_ms_ = play_duration >= preroll ? (play_duration - preroll) / kHundredNsPerMs : 0;
  store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(play_duration_ms_));
}

void AsfParser::ReadText(uint32_t byte_length, size_t max_units, std::u16string* text) {
  // Whole units only: a last odd byte is not part of the text and stays
  // unread.
  uint32_t left = byte_length & ~1u;
  // Room for the whole text at once, with some to spare for the next.
  size_t needed = text->size() + std::min<size_t>(left / 2, max_units);
  if (needed > text->capacity())
    text->reserve(std::max({needed, 2 * text->capacity(), kMinTextRoom}));
  size_t kept = 0;
  bool terminated = false;
  // One more byte than a chunk reads, for the zero that completes a unit of
  // which only the first byte arrived.
  uint8_t chunk[kTextChunkBytes + 1];
  while (left != 0) {
    uint32_t wanted = std::min(left, kTextChunkBytes);
    uint32_t got = reader_->ReadBytes(chunk, wanted);
    // Where the data ends the rest of the text would read as zeros, which
    // end it anyway; the text never grows beyond what the file holds. A
    // unit cut in half by the end keeps the byte that arrived.
    chunk[got] = 0;
    if (!terminated) {
      // The units up to the terminator, of which those within max_units
      // are kept.
      uint32_t units = (got + 1) / 2;
      uint32_t end = TerminatorIndex(chunk, units);
      terminated = end < units;
      size_t keep = std::min<size_t>(end, max_units - kept);
      size_t old_size = text->size();
      text->resize(old_size + keep);
      char16_t* out = &(*text)[0] + old_size;
      for (size_t i = 0; i < keep; ++i) out[i] = LoadU16LE(chunk + 2 * i);
      kept += keep;
    }
    if (got != wanted) break;
    left -= got;
  }
}

Guid AsfParser::ReadGuidField() {
  // Four little-endian 32-bit words: the first field, the next two, and
  // the last eight bytes in file order.
  Guid id;
  id.data1 = reader_->ReadU32LE();
  uint32_t word = reader_->ReadU32LE();
  id.data2 = static_cast<uint16_t>(word);
  id.data3 = static_cast<uint16_t>(word >> 16);
  for (int half = 0; half < 2; ++half) {
    word = reader_->ReadU32LE();
    for (int i = 0; i < 4; ++i) id.data4[4 * half + i] = static_cast<uint8_t>(word >> (8 * i));
  }
  return id;
}

size_t AsfParser::ReadShortText(uint32_t byte_length, uint8_t (&first)[kTextChunkBytes + 1]) {
  uint32_t left = byte_length & ~1u;
  size_t units_before_end = 0;
  // An empty text is a text of no units.
  first[0] = 0;
  bool is_first = true;
  uint8_t rest[kTextChunkBytes];
  while (left != 0) {
    uint32_t wanted = std::min(left, kTextChunkBytes);
    uint32_t got = reader_->ReadBytes(is_first ? first : rest, wanted);
    if (is_first) {
      first[got] = 0;
      uint32_t units = (got + 1) / 2;
      uint32_t end = TerminatorIndex(first, units);
      // The text ends in this chunk: at its terminator, where the data
      // ends, or with its last unit.
      bool ends_here = end < units || got != wanted || got == left;
      units_before_end = ends_here ? end : kLongText;
      is_first = false;
    }
    if (got != wanted) break;
    left -= got;
  }
  return units_before_end;
}

bool AsfParser::SkipForward(uint64_t distance) {
  if (distance > kMaxSkipDistance) return false;
  return reader_->Skip(static_cast<int64_t>(distance)) != 0;
}

}  // namespace klarvo
