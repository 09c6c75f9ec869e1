#include "parsers/matroska/matroska_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "parsers/matroska/matroska_ids.h"

namespace klarvo {
namespace {

using namespace matroska;

// Elements between the EBML header and the Segment that are passed over
// (Void padding); anything else there means the data is not Matroska.
constexpr int kMaxLeadingElements = 16;

// A media type is a short text ("image/jpeg"); a longer one is cut.
constexpr uint64_t kMaxMediaTypeLength = 255;

constexpr char kDocTypeMatroska[] = "matroska";
constexpr char kDocTypeWebm[] = "webm";
constexpr char kImageMediaType[] = "image/";

// The children of the Segment that end a cluster of unknown size.
bool IsTopLevel(uint64_t id) {
  switch (id) {
    case kIdSeekHead:
    case kIdInfo:
    case kIdTracks:
    case kIdCluster:
    case kIdCues:
    case kIdAttachments:
    case kIdChapters:
    case kIdTags: return true;
    default: return false;
  }
}

// The Segment children a SeekHead entry is followed to.
bool IsSoughtId(uint64_t id) {
  switch (id) {
    case kIdSeekHead:
    case kIdInfo:
    case kIdTracks:
    case kIdCues:
    case kIdAttachments:
    case kIdTags: return true;
    default: return false;
  }
}

}  // namespace

MatroskaParser::MatroskaParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store) {}

int32_t MatroskaParser::Parse() {
  // The payloads the values point into live on this frame; the values are
  // stored before it ends.
  uint8_t arena[kArenaSize];
  arena_ = arena;
  int32_t result = ParseFile();
  arena_ = nullptr;
  return result;
}

int32_t MatroskaParser::ParseFile() {
  file_end_ = reader_->GetSize();
  uint64_t next = 0;
  if (!ReadEbmlHeader(&next)) return kFail;
  if (!FindSegment(next)) return kFail;
  uint64_t cluster = WalkSegment(segment_start_, true);
  FollowSeeks();
  // A SeekHead that promised Info or Tracks and did not lead to them: the
  // walk goes on past the clusters after all.
  if ((!have_info_ || !have_tracks_) && cluster != 0) WalkSegment(cluster, false);
  StoreProperties();
  return kOk;
}

// The EBML header comes first and names the document type.
bool MatroskaParser::ReadEbmlHeader(uint64_t* next) {
  FileElement header;
  if (!ReadElementAt(0, file_end_, &header) || header.header.id != kIdEbml) return false;
  const size_t mark = ArenaMark();
  ebml::Element loaded;
  if (!LoadPayload(header, &loaded)) return false;
  std::string_view docType;
  ebml::ElementCursor fields = ebml::Children(loaded);
  ebml::Element field;
  while (fields.Next(&field)) {
    if (field.id == kIdDocType) docType = ebml::ReadText(field);
  }
  subtype_ = docType == kDocTypeMatroska ? KVO_SUBTYPE_MATROSKA
             : docType == kDocTypeWebm   ? KVO_SUBTYPE_WEBM
                                         : 0;
  ReleaseTo(mark);
  if (subtype_ == 0) return false;
  *next = header.payload + header.header.size;
  return true;
}

// The Segment follows the EBML header, perhaps after padding. A Segment of
// unknown size, or one that states more than the file holds (a file cut
// short), runs to the end of the file.
bool MatroskaParser::FindSegment(uint64_t position) {
  for (int i = 0; i < kMaxLeadingElements; ++i) {
    FileElement element;
    if (!ReadElementAt(position, file_end_, &element)) return false;
    if (element.header.id == kIdSegment) {
      segment_start_ = element.payload;
      segment_end_ = element.header.unknownSize || !element.fits
                         ? file_end_
                         : element.payload + element.header.size;
      return true;
    }
    if (element.header.id != kIdVoid || !element.fits) return false;
    position = element.payload + element.header.size;
  }
  return false;
}

// Walks the Segment's children in order from position. The walk ends at
// the first Cluster once Info and Tracks are read or (when trustSeeks) the
// SeekHead says where they are: what lies after the clusters is reached
// through the SeekHead. Returns the position of the Cluster it stopped at,
// 0 when it stopped for another reason.
uint64_t MatroskaParser::WalkSegment(uint64_t position, bool trustSeeks) {
  while (walked_ < kMaxWalkElements) {
    ++walked_;
    FileElement element;
    if (!ReadElementAt(position, segment_end_, &element)) return 0;
    uint64_t id = element.header.id;
    if (id == kIdCluster) {
      bool infoKnown = have_info_ || (trustSeeks && Sought(kIdInfo));
      bool tracksKnown = have_tracks_ || (trustSeeks && Sought(kIdTracks));
      if (infoKnown && tracksKnown) return position;
      if (element.header.unknownSize) {
        position = SkipUnknownCluster(element.payload);
        if (position == 0) return 0;
        continue;
      }
    } else if (element.header.unknownSize) {
      // Only clusters may leave their size open before their end.
      return 0;
    }
    if (!element.fits) return 0;
    VisitTopLevel(element);
    position = element.payload + element.header.size;
  }
  return 0;
}

uint64_t MatroskaParser::SkipUnknownCluster(uint64_t payload) {
  uint64_t position = payload;
  while (walked_ < kMaxWalkElements) {
    ++walked_;
    FileElement child;
    if (!ReadElementAt(position, segment_end_, &child)) return 0;
    if (IsTopLevel(child.header.id)) return position;
    if (child.header.unknownSize || !child.fits) return 0;
    position = child.payload + child.header.size;
  }
  return 0;
}

void MatroskaParser::VisitTopLevel(const FileElement& element) {
  if (!IsSoughtId(element.header.id) || Visited(element.position)) return;
  MarkVisited(element.position);
  ebml::Element loaded;
  switch (element.header.id) {
    case kIdSeekHead: {
      // The entries are copied out: the payload goes back at once.
      const size_t mark = ArenaMark();
      if (LoadPayload(element, &loaded)) ReadSeekHead(loaded);
      ReleaseTo(mark);
      break;
    }
    case kIdInfo:
      if (have_info_) break;
      if (ReadAsStream(element)) {
        StreamInfo(element);
        have_info_ = true;
      } else if (LoadPayload(element, &loaded)) {
        ReadSegmentInfo(loaded, &info_);
        have_info_ = true;
      }
      break;
    case kIdTracks:
      if (!have_tracks_ && LoadPayload(element, &loaded)) {
        ReadTracks(loaded, &tracks_);
        have_tracks_ = true;
      }
      break;
    case kIdTags:
      // Tags hold texts of any length (lyrics, descriptions): those that do
      // not fit what may be loaded are read as a stream, the long texts
      // left where they lie.
      if (ReadAsStream(element)) {
        StreamTags(element);
      } else if (LoadPayload(element, &loaded)) {
        ReadTags(loaded, &tags_, &tags_looked_);
      }
      break;
    case kIdCues: have_cues_ = true; break;
    case kIdAttachments:
      if (!have_cover_) ReadAttachments(element);
      break;
    default: break;
  }
}

void MatroskaParser::ReadSeekHead(const ebml::Element& seekHead) {
  ebml::ElementCursor entries = ebml::Children(seekHead);
  ebml::Element entry;
  while (seek_count_ < kMaxSeeks && entries.Next(&entry)) {
    if (entry.id != kIdSeek) continue;
    uint64_t id = 0;
    uint64_t offset = 0;
    bool haveOffset = false;
    ebml::ElementCursor fields = ebml::Children(entry);
    ebml::Element field;
    while (fields.Next(&field)) {
      if (field.id == kIdSeekId) {
        // The id as stored, marker bits and all.
        if (!ebml::ReadUnsigned(field, &id)) id = 0;
      } else if (field.id == kIdSeekPosition) {
        haveOffset = ebml::ReadUnsigned(field, &offset);
      }
    }
    // Positions count from the start of the Segment's payload.
    if (!haveOffset || !IsSoughtId(id) || offset >= segment_end_ - segment_start_) continue;
    seeks_[seek_count_++] = {id, segment_start_ + offset};
  }
}

// Visits what the SeekHeads point to and the walk did not reach, nearest
// first, so that elements lying together are read together.
void MatroskaParser::FollowSeeks() {
  bool done[kMaxSeeks] = {};
  for (;;) {
    // A SeekHead found on the way adds entries; the loop sees them too.
    size_t best = seek_count_;
    for (size_t i = 0; i < seek_count_; ++i) {
      if (done[i]) continue;
      if (best == seek_count_ || seeks_[i].position < seeks_[best].position) best = i;
    }
    if (best == seek_count_) return;
    done[best] = true;
    const Seek seek = seeks_[best];
    if (Visited(seek.position)) continue;
    if ((seek.id == kIdInfo && have_info_) || (seek.id == kIdTracks && have_tracks_)) continue;
    FileElement element;
    if (!ReadElementAt(seek.position, segment_end_, &element)) continue;
    // An entry that does not point at the element it names is ignored.
    if (element.header.id != seek.id || element.header.unknownSize || !element.fits) continue;
    VisitTopLevel(element);
  }
}

// Attachments hold whole files: only the headers are read, and the media
// type of each attached file until an image is found.
void MatroskaParser::ReadAttachments(const FileElement& attachments) {
  if (attachments.header.unknownSize || !attachments.fits) return;
  uint64_t end = attachments.payload + attachments.header.size;
  uint64_t position = attachments.payload;
  for (int i = 0; i < kMaxAttachments && position < end; ++i) {
    FileElement file;
    if (!ReadElementAt(position, end, &file) || file.header.unknownSize || !file.fits) return;
    if (file.header.id == kIdAttachedFile && AttachedFileIsImage(file)) {
      have_cover_ = true;
      return;
    }
    position = file.payload + file.header.size;
  }
}

bool MatroskaParser::AttachedFileIsImage(const FileElement& file) {
  uint64_t end = file.payload + file.header.size;
  uint64_t position = file.payload;
  for (int i = 0; i < kMaxAttachmentFields && position < end; ++i) {
    FileElement field;
    if (!ReadElementAt(position, end, &field) || field.header.unknownSize || !field.fits) {
      return false;
    }
    if (field.header.id == kIdFileMediaType) {
      size_t length = static_cast<size_t>(std::min(field.header.size, kMaxMediaTypeLength));
      constexpr size_t kPrefix = sizeof kImageMediaType - 1;
      uint8_t text[kPrefix];
      return Reach(field.payload, length) >= kPrefix &&
             ReadAt(field.payload, text, kPrefix) == kPrefix &&
             std::memcmp(text, kImageMediaType, kPrefix) == 0;
    }
    position = field.payload + field.header.size;
  }
  return false;
}

bool MatroskaParser::ReadAsStream(const FileElement& element) const {
  if (element.header.unknownSize || !element.fits) return false;
  const uint64_t size = element.header.size;
  if (size > kMaxElementRead || size <= kArenaSize - arena_used_) return false;
  if (loaded_bytes_ <= kMaxLoadedBytes && size <= kMaxLoadedBytes - loaded_bytes_) return false;
  return size <= kWindowSize || size <= kMaxBytesRead - bytes_read_;
}

bool MatroskaParser::LoadPayload(const FileElement& element, ebml::Element* loaded) {
  if (element.header.unknownSize || !element.fits) return false;
  uint64_t size = element.header.size;
  if (size > kMaxElementRead) return false;
  const uint8_t* bytes = nullptr;
  size_t delivered = 0;
  if (size <= kWindowSize) {
    size_t got = size == 0 ? 0 : Reach(element.payload, static_cast<size_t>(size));
    if (size != 0 && got == 0) return false;
    uint8_t* room = Allocate(got);
    if (room == nullptr) return false;
    // The first bytes of the payload came with the header; the rest follow
    // where the reader stands, unless it has moved since.
    size_t early = element.readCount > element.header.headerLength
                       ? element.readCount - element.header.headerLength
                       : 0;
    if (early > got) early = got;
    if (early != 0 && reader_->Tell() == element.position + element.readCount) {
      std::memcpy(room, element.read + element.header.headerLength, early);
      delivered = early;
      if (got > early) {
        delivered += reader_->ReadBytes(room + early, static_cast<uint32_t>(got - early));
      }
    } else {
      delivered = ReadAt(element.payload, room, got);
    }
    bytes = room;
  } else {
    // Larger payloads go straight into a block of their own, no larger than
    // the source still holds nor than the reads left allow.
    if (size > kMaxBytesRead - bytes_read_ || !SeekTo(element.payload)) return false;
    uint32_t got = 0;
    std::unique_ptr<uint8_t[]> block = reader_->ReadBounded(static_cast<uint32_t>(size), &got);
    bytes_read_ += got;
    if (!block) return false;
    bytes = block.get();
    delivered = got;
    loaded_bytes_ += got;
    loaded_.push_back(std::move(block));
  }
  loaded->id = element.header.id;
  loaded->data = bytes;
  loaded->size = delivered;
  loaded->depth = 1;
  return true;
}

uint8_t* MatroskaParser::Allocate(size_t n) {
  if (n <= kArenaSize - arena_used_) {
    uint8_t* room = arena_ + arena_used_;
    arena_used_ += n;
    return room;
  }
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n]);
  if (!block) return nullptr;
  loaded_bytes_ += n;
  loaded_.push_back(std::move(block));
  return loaded_.back().get();
}

bool MatroskaParser::Visited(uint64_t position) const {
  for (size_t i = 0; i < visited_count_; ++i) {
    if (visited_[i] == position) return true;
  }
  return std::find(more_visited_.begin(), more_visited_.end(), position) != more_visited_.end();
}

void MatroskaParser::MarkVisited(uint64_t position) {
  if (visited_count_ < kVisitedInPlace) {
    visited_[visited_count_++] = position;
  } else {
    more_visited_.push_back(position);
  }
}

bool MatroskaParser::Sought(uint64_t id) const {
  for (size_t i = 0; i < seek_count_; ++i) {
    if (seeks_[i].id == id) return true;
  }
  return false;
}

bool MatroskaParser::ReadElementAt(uint64_t position, uint64_t end, FileElement* element) {
  if (position >= end) return false;
  uint64_t want = std::min<uint64_t>(ebml::kMaxHeaderLength, end - position);
  size_t got = Reach(position, static_cast<size_t>(want));
  if (got == 0) return false;
  // The header is decoded where the reader's cache holds it, the reader
  // left before it; otherwise it is read, the payload's first bytes with it.
  const uint8_t* bytes = SeekTo(position) ? reader_->Peek(got) : nullptr;
  element->readCount = 0;
  if (bytes == nullptr) {
    got = ReadAt(position, element->read, got);
    element->readCount = got;
    bytes = element->read;
  }
  if (!ebml::ReadElementHeader(bytes, got, &element->header)) return false;
  element->position = position;
  element->payload = position + element->header.headerLength;
  element->fits = !element->header.unknownSize && element->header.size <= end - element->payload;
  return true;
}

// Within the window, a request is met as far as the window holds it; a
// window shorter than a full one ended where the source did. Anywhere else
// a new window opens at position, as large as the source still holds there.
size_t MatroskaParser::Reach(uint64_t position, size_t n) {
  if (have_window_ && position >= window_start_ && position - window_start_ < window_size_) {
    size_t held = window_size_ - static_cast<size_t>(position - window_start_);
    if (held >= n || window_size_ < kWindowSize) return std::min(held, n);
  }
  if (bytes_read_ >= kMaxBytesRead) return 0;
  have_window_ = false;
  if (!SeekTo(position)) return 0;
  uint64_t want = std::min<uint64_t>(kWindowSize, kMaxBytesRead - bytes_read_);
  uint64_t size = std::min(want, reader_->Remaining());
  if (size == 0) return 0;
  have_window_ = true;
  window_start_ = position;
  window_size_ = static_cast<size_t>(size);
  bytes_read_ += size;
  return std::min(window_size_, n);
}

size_t MatroskaParser::ReadAt(uint64_t position, uint8_t* destination, size_t n) {
  if (n == 0) return 0;
  // Bytes a step ahead that the reader's cache holds, as the payload after
  // a header just looked at, are taken in place together with the step.
  const uint64_t here = reader_->Tell();
  if (position >= here && position - here <= kWindowSize) {
    const auto step = static_cast<size_t>(position - here);
    if (const uint8_t* bytes = reader_->ReadInPlace(step + n)) {
      std::memcpy(destination, bytes + step, n);
      return n;
    }
  }
  if (!SeekTo(position)) return 0;
  // One read nearly always delivers all from the reader's cached bytes; a
  // short one is read on.
  uint32_t got = 0;
  if (!reader_->Read(destination, static_cast<uint32_t>(n), &got) || got == 0) return 0;
  if (got < n) got += reader_->ReadBytes(destination + got, static_cast<uint32_t>(n - got));
  return got;
}

// A source that cannot seek is still read from where it stands; a step
// forward is a skip, which the reader makes inside its cached bytes.
bool MatroskaParser::SeekTo(uint64_t position) {
  uint64_t here = reader_->Tell();
  if (here == position) return true;
  if (position > here && position - here <= static_cast<uint64_t>(INT64_MAX)) {
    return reader_->Skip(static_cast<int64_t>(position - here));
  }
  return reader_->Seek(static_cast<int64_t>(position), kSeekBegin);
}

}  // namespace klarvo
