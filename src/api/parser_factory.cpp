#include "api/parser_factory.h"

#include <new>

#include "api/non_media_probe.h"
#include "parsers/aiff_au/aiff_au_parser.h"
#include "parsers/asf/asf_parser.h"
#include "parsers/mpeg_audio/mpeg_audio_parser.h"
#include "parsers/mpeg_system/mpeg_system_parser.h"
#include "parsers/quicktime/mp4_parser.h"
#include "parsers/quicktime/quicktime_parser.h"
#include "parsers/realmedia/realmedia_parser.h"
#include "parsers/riff/riff_parser.h"

namespace klarvo {
namespace {

struct OpenRequest {
  int32_t type;  // the hint in the hinted round, 0 while probing
  int32_t subtype;
  const char16_t* path;
};

using MakeParser = std::unique_ptr<MediaParser> (*)(ByteReader*, const OpenRequest&);

struct ParserEntry {
  MakeParser make;
  bool once;  // runs at most once per call (the two MPEG parsers)
};

template <typename Parser>
std::unique_ptr<MediaParser> Make(ByteReader* reader, const OpenRequest&) {
  return std::make_unique<Parser>(reader);
}
std::unique_ptr<MediaParser> MakeAsf(ByteReader* reader, const OpenRequest& request) {
  return std::make_unique<AsfParser>(reader, request.type);
}
std::unique_ptr<MediaParser> MakeMp4(ByteReader* reader, const OpenRequest& request) {
  return std::make_unique<Mp4Parser>(reader, request.type, request.subtype, request.path);
}

// The probing order; the index of each family is also its id below.
constexpr ParserEntry kProbeOrder[] = {
    {MakeAsf, false},
    {Make<RiffParser>, false},
    {Make<RealMediaParser>, false},
    {MakeMp4, false},
    {Make<QuickTimeParser>, false},
    {Make<AiffAuParser>, false},
    {Make<MpegSystemParser>, true},
    {Make<MpegAudioParser>, true},
};
constexpr int kFamilyCount = sizeof kProbeOrder / sizeof kProbeOrder[0];
enum Family { kAsf, kRiff, kRealMedia, kMp4, kQuickTime, kAiffAu, kMpegSystem, kMpegAudio };
constexpr int kNoFamily = -1;
constexpr int kRefuse = -2;  // elementary audio, Matroska, Flash: not read at all

int HintedFamily(int32_t type) {
  switch (type) {
    case KVO_CONTAINER_WMA:
    case KVO_CONTAINER_ASF:
    case KVO_CONTAINER_DVR_MS: return kAsf;
    case KVO_CONTAINER_WAV:
    case KVO_CONTAINER_AVI: return kRiff;
    case KVO_CONTAINER_REALAUDIO:
    case KVO_CONTAINER_REALMEDIA: return kRealMedia;
    case KVO_CONTAINER_ISO_MEDIA: return kMp4;
    case KVO_CONTAINER_QUICKTIME: return kQuickTime;
    case KVO_CONTAINER_AIFF_AU: return kAiffAu;
    case KVO_CONTAINER_MPEG_SYSTEM: return kMpegSystem;
    case KVO_CONTAINER_MPEG_AUDIO: return kMpegAudio;
    case KVO_CONTAINER_ELEMENTARY_AUDIO:
    case KVO_CONTAINER_MATROSKA:
    case KVO_CONTAINER_FLASH: return kRefuse;
    default: return kNoFamily;
  }
}

// Seeks to the start, builds the parser and runs it: the parser if it
// accepted, null otherwise. A parser that runs out of memory rejects.
std::unique_ptr<MediaParser> Try(const ParserEntry& entry, ByteReader* reader,
                                 const OpenRequest& request) {
  reader->Seek(0, kSeekBegin);
  try {
    std::unique_ptr<MediaParser> parser = entry.make(reader, request);
    if (parser->Parse() == kOk) return parser;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

bool IsNonMedia(ByteReader* reader) {
  reader->Seek(0, kSeekBegin);
  NonMediaProbe probe(reader);
  return probe.Parse() == kOk;
}

}  // namespace

std::unique_ptr<MediaParser> CreateParser(ByteReader* reader, int32_t type, int32_t subtype,
                                          const char16_t* path) {
  bool tried[kFamilyCount] = {};
  int hinted = type == 0 ? kNoFamily : HintedFamily(type);
  if (hinted == kRefuse) return nullptr;
  if (hinted >= 0) {
    const ParserEntry& entry = kProbeOrder[hinted];
    if (auto parser = Try(entry, reader, {type, subtype, path})) return parser;
    tried[hinted] = true;
  }
  if (IsNonMedia(reader)) return nullptr;
  for (int family = 0; family < kFamilyCount; ++family) {
    const ParserEntry& entry = kProbeOrder[family];
    if (entry.once && tried[family]) continue;
    if (auto parser = Try(entry, reader, {0, subtype, path})) return parser;
  }
  return nullptr;
}

}  // namespace klarvo
