#include "api/parser_factory.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "api/format_routing.h"
#include "api/non_media_probe.h"
#include "parsers/aiff_au/aiff_au_parser.h"
#include "parsers/asf/asf_parser.h"
#include "parsers/elementary_audio/elementary_audio_parser.h"
#include "parsers/flac/flac_parser.h"
#include "parsers/flv/flv_parser.h"
#include "parsers/matroska/matroska_parser.h"
#include "parsers/mpeg_audio/mpeg_audio_evidence.h"
#include "parsers/mpeg_audio/mpeg_audio_parser.h"
#include "parsers/mpeg_system/mpeg_system_parser.h"
#include "parsers/ogg/ogg_parser.h"
#include "parsers/quicktime/mp4_parser.h"
#include "parsers/quicktime/quicktime_parser.h"
#include "parsers/raw_video/raw_video_parser.h"
#include "parsers/realmedia/realmedia_parser.h"
#include "parsers/riff/riff_parser.h"

namespace klarvo {
namespace {

struct OpenRequest {
  int32_t type;  // the hint in the hinted round, 0 while probing
  int32_t subtype;
};

// Every parser tried is built in one buffer on the stack of the open: it
// lives only while its Parse runs, so it needs no allocation of its own.
constexpr size_t kParserBytes =
    std::max({sizeof(AsfParser), sizeof(RiffParser), sizeof(RealMediaParser), sizeof(Mp4Parser),
              sizeof(QuickTimeParser), sizeof(AiffAuParser), sizeof(FlvParser),
              sizeof(MatroskaParser), sizeof(FlacParser), sizeof(OggParser), sizeof(RawVideoParser),
              sizeof(ElementaryAudioParser), sizeof(MpegSystemParser), sizeof(MpegAudioParser)});
constexpr size_t kParserAlignment = std::max(
    {alignof(AsfParser), alignof(RiffParser), alignof(RealMediaParser), alignof(Mp4Parser),
     alignof(QuickTimeParser), alignof(AiffAuParser), alignof(FlvParser), alignof(MatroskaParser),
     alignof(FlacParser), alignof(OggParser), alignof(RawVideoParser),
     alignof(ElementaryAudioParser), alignof(MpegSystemParser), alignof(MpegAudioParser)});
struct ParserSpace {
  alignas(kParserAlignment) unsigned char bytes[kParserBytes];
};

using MakeParser = MediaParser* (*)(ParserSpace*, ByteReader*, PropertyStore*, const OpenRequest&);

struct ParserEntry {
  MakeParser make;
  bool once;  // runs at most once per call (the two MPEG parsers)
};

template <typename Parser>
MediaParser* Make(ParserSpace* space, ByteReader* reader, PropertyStore* store,
                  const OpenRequest&) {
  return new (space->bytes) Parser(reader, store);
}
MediaParser* MakeAsf(ParserSpace* space, ByteReader* reader, PropertyStore* store,
                     const OpenRequest& request) {
  return new (space->bytes) AsfParser(reader, store, request.type);
}
MediaParser* MakeMp4(ParserSpace* space, ByteReader* reader, PropertyStore* store,
                     const OpenRequest& request) {
  return new (space->bytes) Mp4Parser(reader, store, request.type, request.subtype);
}
MediaParser* MakeRawVideo(ParserSpace* space, ByteReader* reader, PropertyStore* store,
                          const OpenRequest& request) {
  return new (space->bytes) RawVideoParser(reader, store, request.subtype);
}

// Ends the life of a parser built in the space, however its Parse ended.
class ParserInSpace {
 public:
  explicit ParserInSpace(MediaParser* parser) : parser_(parser) {}
  ~ParserInSpace() { parser_->~MediaParser(); }
  ParserInSpace(const ParserInSpace&) = delete;
  ParserInSpace& operator=(const ParserInSpace&) = delete;
  MediaParser* operator->() const { return parser_; }

 private:
  MediaParser* parser_;
};

// The probing order; the index of each family is also its id below.
constexpr ParserEntry kProbeOrder[] = {
    {MakeAsf, false},
    {Make<RiffParser>, false},
    {Make<RealMediaParser>, false},
    {MakeMp4, false},
    {Make<QuickTimeParser>, false},
    {Make<AiffAuParser>, false},
    {Make<FlvParser>, false},
    {Make<MatroskaParser>, false},  // refuses at once without the EBML magic 1A 45 DF A3
    // Both check their own signature before reading further; they go before
    // the MPEG parsers, which search for a sync pattern a FLAC frame also
    // matches.
    {Make<FlacParser>, false},
    {Make<OggParser>, false},
    {MakeRawVideo, false},  // a start code and a valid NAL unit header first
    // Elementary streams are known by their first frames and the frames that
    // confirm them, which the MPEG parsers' searches for start codes and
    // frame headers could otherwise find inside them.
    {Make<ElementaryAudioParser>, false},
    {Make<MpegSystemParser>, true},
    {Make<MpegAudioParser>, true},
};
constexpr int kFamilyCount = sizeof kProbeOrder / sizeof kProbeOrder[0];
enum Family {
  kAsf,
  kRiff,
  kRealMedia,
  kMp4,
  kQuickTime,
  kAiffAu,
  kFlv,
  kMatroska,
  kFlac,
  kOgg,
  kRawVideo,
  kElementaryAudio,
  kMpegSystem,
  kMpegAudio,
};
constexpr int kNoFamily = -1;

int HintedFamily(int32_t type, int32_t subtype) {
  switch (type) {
    case KVO_CONTAINER_WMA:
    case KVO_CONTAINER_ASF:
    case KVO_CONTAINER_DVR_MS: return kAsf;
    case KVO_CONTAINER_WAV:
    case KVO_CONTAINER_AVI: return kRiff;
    case KVO_CONTAINER_REALAUDIO:
    case KVO_CONTAINER_REALMEDIA: return kRealMedia;
    // Raw H.264 and H.265 streams have ISO media's container type.
    case KVO_CONTAINER_ISO_MEDIA:
      return subtype == KVO_SUBTYPE_ISO_H264 || subtype == KVO_SUBTYPE_ISO_H265 ? kRawVideo : kMp4;
    case KVO_CONTAINER_QUICKTIME: return kQuickTime;
    case KVO_CONTAINER_AIFF_AU: return kAiffAu;
    case KVO_CONTAINER_FLAC: return kFlac;
    case KVO_CONTAINER_OGG: return kOgg;
    case KVO_CONTAINER_MPEG_SYSTEM: return kMpegSystem;
    case KVO_CONTAINER_MPEG_AUDIO: return kMpegAudio;
    case KVO_CONTAINER_MATROSKA: return kMatroska;
    case KVO_CONTAINER_FLASH: return kFlv;
    case KVO_CONTAINER_ELEMENTARY_AUDIO: return kElementaryAudio;
    default: return kNoFamily;
  }
}

// Seeks to the start and runs one parser over a fresh store: the store if
// the parser accepted, null otherwise. The parser is gone when this returns;
// one that runs out of memory rejects.
std::unique_ptr<PropertyStore> Try(const ParserEntry& entry, ByteReader* reader,
                                   const OpenRequest& request) {
  reader->Seek(0, kSeekBegin);
  try {
    auto store = std::make_unique<PropertyStore>();
    ParserSpace space;
    ParserInSpace parser(entry.make(&space, reader, store.get(), request));
    if (parser->Parse() == kOk) return store;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool IsNonMediaFromStart(ByteReader* reader) {
  reader->Seek(0, kSeekBegin);
  return IsNonMedia(reader);
}

// What the first bytes say about the families, asked once each and only
// when a decision needs it.
class Routing {
 public:
  explicit Routing(ByteReader* reader) : reader_(reader) {}

  // The file type atom decides between the two movie parsers: a QuickTime
  // movie goes to the QuickTime parser, which reads the sound descriptions
  // of its own kind, and an ISO media file to the ISO media parser, so that
  // neither is reported as the other.
  MovieBrand Brand() {
    if (!brandAsked_) brand_ = MovieBrandOf(reader_);
    brandAsked_ = true;
    return brand_;
  }
  // MPEG audio frames, or ADTS or AC-3 sync frames, from the audio start on
  // make a file an audio stream, not a program stream that happens to hold
  // such bytes. (MPEG audio refuses a file that begins like a program or
  // transport stream by itself.)
  bool AudioFramesAtStart() {
    if (!audioAsked_) audioFrames_ = StartsWithMpegAudio(reader_) || StartsWithSyncFrames(reader_);
    audioAsked_ = true;
    return audioFrames_;
  }

  // The family that reads a file which the hint gives to family.
  int Route(int family) {
    if (family == kMp4 && Brand() == MovieBrand::kQuickTime) return kQuickTime;
    if (family == kQuickTime && Brand() == MovieBrand::kIso) return kMp4;
    return family;
  }
  // False when the file belongs to another family than this one.
  bool Allows(int family) {
    if (family == kMpegSystem) return !AudioFramesAtStart();
    if (family == kQuickTime) return Brand() != MovieBrand::kIso;
    return true;
  }

 private:
  ByteReader* reader_;
  bool brandAsked_ = false;
  MovieBrand brand_ = MovieBrand::kNone;
  bool audioAsked_ = false;
  bool audioFrames_ = false;
};

}  // namespace

std::unique_ptr<PropertyStore> ParseMedia(ByteReader* reader, int32_t type, int32_t subtype) {
  Routing routing(reader);
  bool tried[kFamilyCount] = {};
  int hinted = type == 0 ? kNoFamily : HintedFamily(type, subtype);
  if (hinted >= 0) {
    int family = routing.Route(hinted);
    // A file sent to the ISO media parser by its brand is taken as ISO
    // media, whatever the name said.
    OpenRequest request{family == hinted ? type : int32_t{KVO_CONTAINER_ISO_MEDIA}, subtype};
    if (routing.Allows(family)) {
      if (auto store = Try(kProbeOrder[family], reader, request)) return store;
    }
    tried[family] = true;
  }
  if (IsNonMediaFromStart(reader)) return nullptr;
  // The probing order, with a QuickTime movie given to its parser first.
  int order[kFamilyCount];
  for (int family = 0; family < kFamilyCount; ++family) order[family] = family;
  if (routing.Brand() == MovieBrand::kQuickTime) std::swap(order[kMp4], order[kQuickTime]);
  for (int family : order) {
    const ParserEntry& entry = kProbeOrder[family];
    if (entry.once && tried[family]) continue;
    if (!routing.Allows(family)) continue;
    if (auto store = Try(entry, reader, {0, subtype})) return store;
  }
  return nullptr;
}

}  // namespace klarvo
