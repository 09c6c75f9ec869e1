// The Info and Tags elements that do not fit what the parser may load are
// read as a stream: their children are walked in the file, only the few bytes of each
// name and number are read, and a long text is kept as the place of its
// bytes, read once more when it is stored. What they hold is read exactly as
// the same element loaded whole would be.
#include <algorithm>
#include <cstring>
#include <new>

#include "parsers/matroska/matroska_ids.h"
#include "parsers/matroska/matroska_parser.h"

namespace klarvo {
namespace {

using namespace matroska;

// Numbers have at most eight bytes; a longer field reads as no number.
constexpr size_t kNumberBytes = 8;
// SimpleTag names that are read have at most this many bytes; a longer
// name (with no NUL that ends it sooner) is none of them.
constexpr size_t kNameBytes = 32;

}  // namespace

bool MatroskaParser::NextChild(uint64_t* position, uint64_t end, FileElement* child) {
  // As a walk in memory: the master's end, a header that cannot be read or
  // a child that overruns what remains end it; a child of unknown size
  // takes the rest of the master.
  if (*position >= end) return false;
  if (!ReadElementAt(*position, end, child) || (!child->header.unknownSize && !child->fits)) {
    *position = end;
    return false;
  }
  if (child->header.unknownSize) {
    child->header.unknownSize = false;
    child->header.size = end - child->payload;
    child->fits = true;
  }
  *position = child->payload + child->header.size;
  return true;
}

size_t MatroskaParser::ReadHead(const FileElement& field, uint8_t* room, size_t n) {
  n = static_cast<size_t>(std::min<uint64_t>(n, field.header.size));
  if (n == 0) return 0;
  n = Reach(field.payload, n);
  return n == 0 ? 0 : ReadAt(field.payload, room, n);
}

ebml::Element MatroskaParser::SmallField(const FileElement& field, uint8_t (&room)[8]) {
  // A field longer than a number is passed on with its size alone: the
  // decoders refuse such a size before they look at any byte.
  ebml::Element loaded;
  loaded.id = field.header.id;
  loaded.size = static_cast<size_t>(std::min<uint64_t>(field.header.size, SIZE_MAX));
  if (field.header.size <= kNumberBytes) {
    loaded.size = ReadHead(field, room, kNumberBytes);
    loaded.data = room;
  }
  return loaded;
}

KeptText MatroskaParser::KeepText(const FileElement& field, char (&slot)[kKeptInPlace]) {
  // The text is its bytes up to the value limit, ended by a NUL. Its first
  // bytes tell a short text, kept here, from a long one, kept as its place.
  const uint64_t size = std::min<uint64_t>(field.header.size, kMaxTagValueBytes);
  auto* head = reinterpret_cast<uint8_t*>(slot);
  const size_t got = ReadHead(field, head, kKeptInPlace);
  const std::string_view text = ebml::TextUpToNul(head, got);
  if (text.size() < got || size <= kKeptInPlace || got < kKeptInPlace) return KeptText(text);
  // The room now holds where the text lies.
  KeptText kept;
  std::memcpy(slot, &field.payload, sizeof field.payload);
  kept.data = slot;
  kept.size = static_cast<uint32_t>(size);
  kept.inFile = true;
  return kept;
}

void MatroskaParser::StreamInfo(const FileElement& info) {
  uint64_t position = info.payload;
  const uint64_t end = info.payload + info.header.size;
  FileElement child;
  while (NextChild(&position, end, &child)) {
    switch (child.header.id) {
      case kIdTitle: info_.title = KeepText(child, kept_[kSlotInfoTitle]); break;
      case kIdMuxingApp: info_.muxingApp = KeepText(child, kept_[kSlotMuxingApp]); break;
      case kIdWritingApp: info_.writingApp = KeepText(child, kept_[kSlotWritingApp]); break;
      case kIdTimestampScale:
      case kIdDuration:
      case kIdDateUtc: {
        uint8_t room[kNumberBytes];
        ReadSegmentInfoField(SmallField(child, room), &info_);
        break;
      }
      default: break;
    }
  }
}

Target MatroskaParser::StreamTargets(const FileElement& targets) {
  Target target;
  uint64_t position = targets.payload;
  const uint64_t end = targets.payload + targets.header.size;
  FileElement field;
  while (NextChild(&position, end, &field)) {
    uint8_t room[kNumberBytes];
    ReadTargetField(SmallField(field, room), &target);
  }
  return target;
}

void MatroskaParser::StreamSimpleTag(const FileElement& simpleTag, bool item) {
  // The last TagName and the last TagString count; the value's text is only
  // read for a name that is.
  uint8_t name[kNameBytes];
  size_t nameRead = 0;
  bool nameLong = false;
  FileElement value;
  bool haveValue = false;
  uint64_t position = simpleTag.payload;
  const uint64_t end = simpleTag.payload + simpleTag.header.size;
  FileElement field;
  while (NextChild(&position, end, &field)) {
    if (field.header.id == kIdTagName) {
      nameRead = ReadHead(field, name, kNameBytes);
      nameLong = field.header.size > kNameBytes;
    } else if (field.header.id == kIdTagString) {
      value = field;
      haveValue = true;
    }
  }
  std::string_view text = ebml::TextUpToNul(name, nameRead);
  // A name that fills what was read without a NUL goes on past it.
  if (nameLong && text.size() == nameRead) return;
  TagField tagField;
  KeptText* values = item ? tags_.item : tags_.collection;
  if (!haveValue || !FieldOfName(text, &tagField) || !values[tagField].empty()) return;
  const size_t slot = (item ? kSlotItemTags : kSlotCollectionTags) + tagField;
  values[tagField] = KeepText(value, kept_[slot]);
}

void MatroskaParser::StreamTags(const FileElement& tags) {
  uint64_t position = tags.payload;
  const uint64_t end = tags.payload + tags.header.size;
  FileElement tag;
  while (tags_looked_ < kMaxTagsLooked && NextChild(&position, end, &tag)) {
    if (tag.header.id != kIdTag) continue;
    ++tags_looked_;
    // Targets may follow the SimpleTags they qualify: the SimpleTags are set
    // aside until the walk has found the target. A tag with more of them
    // than are set aside is walked a second time.
    Target target;
    FileElement aside[kSimpleTagsAside];
    size_t asideCount = 0;
    bool allAside = true;
    const uint64_t tagEnd = tag.payload + tag.header.size;
    uint64_t fieldAt = tag.payload;
    FileElement field;
    while (NextChild(&fieldAt, tagEnd, &field)) {
      if (field.header.id == kIdTargets) {
        target = StreamTargets(field);
      } else if (field.header.id == kIdSimpleTag) {
        if (asideCount < kSimpleTagsAside) {
          aside[asideCount++] = field;
        } else {
          allAside = false;
        }
      }
    }
    if (!target.fileLevel) continue;
    const bool item = target.typeValue < kDefaultTargetType;
    if (item) tags_.hasItemLevel = true;
    if (allAside) {
      for (size_t i = 0; i < asideCount && tags_looked_ < kMaxTagsLooked; ++i) {
        ++tags_looked_;
        StreamSimpleTag(aside[i], item);
      }
      continue;
    }
    fieldAt = tag.payload;
    while (tags_looked_ < kMaxTagsLooked && NextChild(&fieldAt, tagEnd, &field)) {
      if (field.header.id != kIdSimpleTag) continue;
      ++tags_looked_;
      StreamSimpleTag(field, item);
    }
  }
}

std::string_view MatroskaParser::LoadKeptFromFile(const KeptText& text,
                                                  std::unique_ptr<uint8_t[]>* room) {
  uint64_t position = 0;
  std::memcpy(&position, text.data, sizeof position);
  room->reset(new (std::nothrow) uint8_t[text.size]);
  if (!*room) return std::string_view();
  return ebml::TextUpToNul(room->get(), ReadAt(position, room->get(), text.size));
}

}  // namespace klarvo
