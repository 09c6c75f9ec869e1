#include "parsers/matroska/matroska_values.h"

#include <cmath>
#include <cstring>

#include "parsers/matroska/matroska_ids.h"

namespace klarvo::matroska {
namespace {

using ebml::Children;
using ebml::Element;
using ebml::ElementCursor;

// The text of a string element, cut to limit bytes.
std::string_view TextOf(const Element& element, size_t limit) {
  return ebml::TextUpToNul(element.data, element.size < limit ? element.size : limit);
}

uint64_t UnsignedOr(const Element& element, uint64_t fallback) {
  uint64_t value = fallback;
  ebml::ReadUnsigned(element, &value);
  return value;
}

void ReadVideo(const Element& video, VideoSettings* out) {
  ElementCursor children = Children(video);
  Element child;
  while (children.Next(&child)) {
    switch (child.id) {
      case kIdPixelWidth: out->pixelWidth = UnsignedOr(child, 0); break;
      case kIdPixelHeight: out->pixelHeight = UnsignedOr(child, 0); break;
      case kIdPixelCropTop: out->cropTop = UnsignedOr(child, 0); break;
      case kIdPixelCropBottom: out->cropBottom = UnsignedOr(child, 0); break;
      case kIdPixelCropLeft: out->cropLeft = UnsignedOr(child, 0); break;
      case kIdPixelCropRight: out->cropRight = UnsignedOr(child, 0); break;
      case kIdDisplayWidth: out->displayWidth = UnsignedOr(child, 0); break;
      case kIdDisplayHeight: out->displayHeight = UnsignedOr(child, 0); break;
      case kIdDisplayUnit: out->displayUnit = UnsignedOr(child, 0); break;
      case kIdColour: {
        ElementCursor colour = Children(child);
        Element field;
        while (colour.Next(&field)) {
          if (field.id == kIdBitsPerChannel) out->bitsPerChannel = UnsignedOr(field, 0);
        }
        break;
      }
      default: break;
    }
  }
}

// A sampling frequency the audio format block can hold.
bool IsRate(double frequency) {
  return std::isfinite(frequency) && frequency > 0 && frequency < static_cast<double>(UINT32_MAX);
}

void ReadAudio(const Element& audio, AudioSettings* out) {
  ElementCursor children = Children(audio);
  Element child;
  while (children.Next(&child)) {
    double frequency = 0;
    switch (child.id) {
      case kIdSamplingFrequency:
        if (ebml::ReadFloat(child, &frequency) && IsRate(frequency)) {
          out->samplingFrequency = frequency;
        }
        break;
      case kIdOutputSamplingFrequency:
        if (ebml::ReadFloat(child, &frequency) && IsRate(frequency)) {
          out->outputSamplingFrequency = frequency;
        }
        break;
      case kIdChannels: out->channelsStated = ebml::ReadUnsigned(child, &out->channels); break;
      case kIdBitDepth: out->bitDepth = UnsignedOr(child, 0); break;
      default: break;
    }
  }
}

// ContentEncodingScope bit 1 (value 2): the encoding applies to the codec
// private data as well as to the frames.
constexpr uint64_t kScopePrivate = 2;
constexpr uint64_t kDefaultScope = 1;

bool EncodingCoversPrivate(const Element& encodings) {
  ElementCursor list = Children(encodings);
  Element encoding;
  while (list.Next(&encoding)) {
    if (encoding.id != kIdContentEncoding) continue;
    uint64_t scope = kDefaultScope;
    ElementCursor fields = Children(encoding);
    Element field;
    while (fields.Next(&field)) {
      if (field.id == kIdContentEncodingScope) scope = UnsignedOr(field, kDefaultScope);
    }
    if (scope & kScopePrivate) return true;
  }
  return false;
}

void ReadTrackEntry(const Element& entry, Track* track) {
  ElementCursor children = Children(entry);
  Element child;
  while (children.Next(&child)) {
    switch (child.id) {
      case kIdTrackNumber: track->number = UnsignedOr(child, 0); break;
      case kIdTrackUid: track->uid = UnsignedOr(child, 0); break;
      case kIdTrackType: track->type = UnsignedOr(child, 0); break;
      case kIdFlagEnabled: track->enabled = UnsignedOr(child, 1) != 0; break;
      case kIdFlagDefault: track->isDefault = UnsignedOr(child, 1) != 0; break;
      case kIdDefaultDuration: track->defaultDuration = UnsignedOr(child, 0); break;
      case kIdCodecId: track->codecId = TextOf(child, kMaxCodecIdBytes); break;
      case kIdCodecPrivate: track->codecPrivate = ByteView(child.data, child.size); break;
      case kIdContentEncodings: track->privateEncoded = EncodingCoversPrivate(child); break;
      case kIdVideo:
        track->hasVideo = true;
        ReadVideo(child, &track->video);
        break;
      case kIdAudio:
        track->hasAudio = true;
        ReadAudio(child, &track->audio);
        break;
      default: break;
    }
  }
}

struct TagName {
  std::string_view name;
  TagField field;
};

// The SimpleTag names read, as writers spell them (upper case). "DATE" is
// what some writers store for a date of no stated kind.
constexpr TagName kTagNames[] = {
    {"TITLE", kTagTitle},
    {"ARTIST", kTagArtist},
    {"ALBUM", kTagAlbum},
    {"GENRE", kTagGenre},
    {"PART_NUMBER", kTagPartNumber},
    {"TOTAL_PARTS", kTagTotalParts},
    {"DISC", kTagDisc},
    {"DATE_RELEASED", kTagDateReleased},
    {"DATE_RECORDED", kTagDateRecorded},
    {"DATE", kTagDate},
    {"COMMENT", kTagComment},
    {"ALBUM_ARTIST", kTagAlbumArtist},
    {"COMPOSER", kTagComposer},
    {"COPYRIGHT", kTagCopyright},
    {"ENCODER", kTagEncoder},
};

bool FindTagField(std::string_view name, TagField* field) {
  for (const TagName& row : kTagNames) {
    if (name == row.name) {
      *field = row.field;
      return true;
    }
  }
  return false;
}

}  // namespace

bool FieldOfName(std::string_view name, TagField* field) { return FindTagField(name, field); }

void ReadTargetField(const Element& field, Target* target) {
  switch (field.id) {
    case kIdTargetTypeValue: target->typeValue = UnsignedOr(field, kDefaultTargetType); break;
    // A UID of 0 names every track (edition, chapter, attachment).
    case kIdTagTrackUid:
    case kIdTagEditionUid:
    case kIdTagChapterUid:
    case kIdTagAttachmentUid:
      if (UnsignedOr(field, 0) != 0) target->fileLevel = false;
      break;
    default: break;
  }
}

namespace {

// Where a SimpleTag set aside lies (no initialisers: the array of them is
// filled only as far as it is used).
struct SimpleTagAside {
  const uint8_t* data;
  size_t size;
  int depth;
};

Target ReadTargets(const Element& targets) {
  Target target;
  ElementCursor fields = Children(targets);
  Element field;
  while (fields.Next(&field)) ReadTargetField(field, &target);
  return target;
}

// Keeps the value of a SimpleTag whose name is read, unless the level has
// one already; an empty value is passed over.
void ReadSimpleTag(const Element& simpleTag, KeptText* values) {
  std::string_view name;
  // The last TagString counts; its text is only read for a name that is.
  Element valueField;
  bool haveValue = false;
  ElementCursor fields = Children(simpleTag);
  Element field;
  while (fields.Next(&field)) {
    if (field.id == kIdTagName) {
      name = TextOf(field, kMaxTagValueBytes);
    } else if (field.id == kIdTagString) {
      valueField = field;
      haveValue = true;
    }
  }
  TagField tagField;
  if (!haveValue || !FindTagField(name, &tagField) || !values[tagField].empty()) return;
  values[tagField] = KeptText(TextOf(valueField, kMaxTagValueBytes));
}

}  // namespace

void ReadSegmentInfo(const Element& info, SegmentInfo* out) {
  ElementCursor children = Children(info);
  Element child;
  while (children.Next(&child)) ReadSegmentInfoField(child, out);
}

void ReadSegmentInfoField(const Element& child, SegmentInfo* out) {
  switch (child.id) {
    case kIdTimestampScale: {
      uint64_t scale = 0;
      if (ebml::ReadUnsigned(child, &scale) && scale != 0) out->timestampScale = scale;
      break;
    }
    case kIdDuration: {
      double duration = 0;
      if (ebml::ReadFloat(child, &duration) && std::isfinite(duration) && duration >= 0) {
        out->duration = duration;
      }
      break;
    }
    case kIdDateUtc: {
      int64_t date = 0;
      if (ebml::ReadSigned(child, &date)) out->dateUtc = date;
      break;
    }
    case kIdTitle: out->title = KeptText(TextOf(child, kMaxTagValueBytes)); break;
    case kIdMuxingApp: out->muxingApp = KeptText(TextOf(child, kMaxTagValueBytes)); break;
    case kIdWritingApp: out->writingApp = KeptText(TextOf(child, kMaxTagValueBytes)); break;
    default: break;
  }
}

namespace {

// Takes track as the one of its type when it is the first enabled one, or
// the first enabled default one after tracks that are not default.
void Consider(const Track& track, std::optional<Track>* chosen) {
  if (!track.enabled) return;
  if (!*chosen || (!(*chosen)->isDefault && track.isDefault)) *chosen = track;
}

}  // namespace

void ReadTracks(const Element& tracks, TrackSet* out) {
  ElementCursor entries = Children(tracks);
  Element entry;
  while (out->read < kMaxTracks && entries.Next(&entry)) {
    if (entry.id != kIdTrackEntry) continue;
    ++out->read;
    Track track;
    ReadTrackEntry(entry, &track);
    switch (track.type) {
      case kTrackTypeVideo:
        ++out->videoCount;
        Consider(track, &out->video);
        break;
      case kTrackTypeAudio:
        ++out->audioCount;
        Consider(track, &out->audio);
        break;
      case kTrackTypeSubtitle: ++out->subtitleCount; break;
      default: break;
    }
  }
}

void ReadTags(const Element& tags, FileTags* out, size_t* looked) {
  ElementCursor list = Children(tags);
  Element tag;
  while (*looked < kMaxTagsLooked && list.Next(&tag)) {
    if (tag.id != kIdTag) continue;
    ++*looked;
    // Targets may follow the SimpleTags they qualify: the SimpleTags are
    // set aside until the walk has found the target. A tag with more of
    // them than are set aside is walked a second time.
    Target target;
    SimpleTagAside aside[kSimpleTagsAside];
    size_t asideCount = 0;
    bool allAside = true;
    ElementCursor fields = Children(tag);
    Element field;
    while (fields.Next(&field)) {
      if (field.id == kIdTargets) {
        target = ReadTargets(field);
      } else if (field.id == kIdSimpleTag) {
        if (asideCount < kSimpleTagsAside) {
          aside[asideCount++] = {field.data, field.size, field.depth};
        } else {
          allAside = false;
        }
      }
    }
    if (!target.fileLevel) continue;
    bool item = target.typeValue < kDefaultTargetType;
    if (item) out->hasItemLevel = true;
    KeptText* values = item ? out->item : out->collection;
    if (allAside) {
      for (size_t i = 0; i < asideCount && *looked < kMaxTagsLooked; ++i) {
        ++*looked;
        Element simpleTag;
        simpleTag.id = kIdSimpleTag;
        simpleTag.data = aside[i].data;
        simpleTag.size = aside[i].size;
        simpleTag.depth = aside[i].depth;
        ReadSimpleTag(simpleTag, values);
      }
      continue;
    }
    fields = Children(tag);
    while (*looked < kMaxTagsLooked && fields.Next(&field)) {
      if (field.id != kIdSimpleTag) continue;
      ++*looked;
      ReadSimpleTag(field, values);
    }
  }
}

}  // namespace klarvo::matroska
