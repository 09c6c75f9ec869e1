#include "parsers/matroska/matroska_codecs.h"

#include <cstring>

#include "io/byte_reader.h"
#include "model/codec_names.h"
#include "model/fourcc.h"
#include "parsers/codecs/aac_config.h"
#include "parsers/codecs/av1_config.h"
#include "parsers/codecs/avc_config.h"
#include "parsers/codecs/codec_ids.h"
#include "parsers/codecs/h264_sps.h"
#include "parsers/codecs/h265_sps.h"
#include "parsers/codecs/hevc_config.h"
#include "parsers/codecs/xiph_headers.h"

namespace klarvo::matroska {
namespace {

void SetText(const codecs::CodecId& id, CodecText* text) { text->Assign(id.text, id.length); }

// Matroska has no sample entries: the codec strings take the codes of the
// configuration records' ISO forms, whose parameter sets live out of band.
constexpr uint32_t kSampleEntryAvc = Fourcc("avc1");
constexpr uint32_t kSampleEntryHevc = Fourcc("hvc1");
constexpr uint32_t kSampleEntryVp9 = Fourcc("vp09");
// The object type indications of MPEG-4 audio and visual streams.
constexpr uint32_t kObjectTypeMpeg4Audio = 0x40;
constexpr uint32_t kObjectTypeMpeg4Visual = 0x20;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// ---- Video -------------------------------------------------------------

using VideoReader = void (*)(const Track&, VideoCodec*);

void ReadAvc(const Track& track, VideoCodec* codec) {
  codecs::AvcConfig config;
  if (!codecs::ReadAvcConfig(track.codecPrivate.data(), track.codecPrivate.size(), &config)) {
    return;
  }
  if (const char16_t* name = codecs::H264ProfileName(config.profileIdc)) codec->name = name;
  codecs::CodecId id;
  if (codecs::AvcCodecId(kSampleEntryAvc, config, &id)) SetText(id, &codec->id);
  codecs::H264Sps sps;
  if (config.sps != nullptr && codecs::ReadH264Sps(config.sps, config.spsSize, &sps)) {
    codec->width = sps.width;
    codec->height = sps.height;
  }
}

void ReadHevc(const Track& track, VideoCodec* codec) {
  codecs::HevcConfig config;
  if (!codecs::ReadHevcConfig(track.codecPrivate.data(), track.codecPrivate.size(), &config)) {
    return;
  }
  if (const char16_t* name = codecs::H265ProfileName(config.ptl)) codec->name = name;
  codecs::CodecId id;
  if (codecs::HevcCodecId(kSampleEntryHevc, config, &id)) SetText(id, &codec->id);
  codecs::H265Sps sps;
  if (config.sps != nullptr && codecs::ReadH265Sps(config.sps, config.spsSize, &sps)) {
    codec->width = sps.width;
    codec->height = sps.height;
  }
}

void ReadAv1(const Track& track, VideoCodec* codec) {
  codecs::Av1Config config;
  if (!codecs::ReadAv1Config(track.codecPrivate.data(), track.codecPrivate.size(), &config)) {
    return;
  }
  codecs::CodecId id;
  if (codecs::Av1CodecId(config, &id)) SetText(id, &codec->id);
}

// The visual object sequence start code; the byte after it is the profile
// and level indication.
constexpr uint8_t kVisualObjectSequenceStart[] = {0x00, 0x00, 0x01, 0xB0};

void ReadMpeg4Visual(const Track& track, VideoCodec* codec) {
  const ByteView& data = track.codecPrivate;
  constexpr size_t kCodeSize = sizeof kVisualObjectSequenceStart;
  for (size_t i = 0; data.size() > kCodeSize && i < data.size() - kCodeSize; ++i) {
    if (std::memcmp(data.data() + i, kVisualObjectSequenceStart, kCodeSize) != 0) continue;
    uint8_t indication = data[i + kCodeSize];
    codec->visualProfile = indication;
    codecs::CodecId id;
    if (codecs::Mp4vCodecId(kObjectTypeMpeg4Visual, indication, &id)) SetText(id, &codec->id);
    return;
  }
}

// VP9 codec features: entries of an id byte, a length byte and the value.
constexpr uint8_t kVp9FeatureProfile = 1;
constexpr uint8_t kVp9FeatureLevel = 2;
constexpr uint8_t kVp9FeatureBitDepth = 3;

void ReadVp9Features(const Track& track, VideoCodec* codec) {
  const ByteView& data = track.codecPrivate;
  int profile = -1, level = -1, bitDepth = -1;
  size_t i = 0;
  while (data.size() - i >= 2) {
    uint8_t id = data[i];
    size_t length = data[i + 1];
    i += 2;
    if (length > data.size() - i) break;
    if (length == 1) {
      if (id == kVp9FeatureProfile) profile = data[i];
      if (id == kVp9FeatureLevel) level = data[i];
      if (id == kVp9FeatureBitDepth) bitDepth = data[i];
    }
    i += length;
  }
  if (bitDepth < 0 && track.video.bitsPerChannel != 0 && track.video.bitsPerChannel < 100) {
    bitDepth = static_cast<int>(track.video.bitsPerChannel);
  }
  // The codec string needs all three; without them the WebM name stands.
  if (profile < 0 || level < 0 || bitDepth < 0) return;
  codecs::CodecId id;
  if (codecs::VpCodecId(kSampleEntryVp9, static_cast<uint32_t>(profile),
                        static_cast<uint32_t>(level), static_cast<uint32_t>(bitDepth), &id)) {
    SetText(id, &codec->id);
  }
}

// The BITMAPINFOHEADER of a Video for Windows codec: width at offset 4,
// height at 8, bits per pixel at 14, the compression code at 16.
constexpr size_t kBitmapInfoSize = 40;

void ReadBitmapInfo(const Track& track, VideoCodec* codec) {
  const ByteView& data = track.codecPrivate;
  if (data.size() < kBitmapInfoSize) return;
  codec->width = LoadU32LE(data.data() + 4);
  codec->height = LoadU32LE(data.data() + 8);
  codec->bitsPerPixel = LoadU16LE(data.data() + 14);
  const uint8_t* code = data.data() + 16;
  char16_t text[kFourccTextSize] = {};
  FourccToText(code, text);
  codec->name = text[0] != 0 ? text : u"RGB";
  codec->id = FourccCodecId(code);
}

struct VideoCodecRow {
  std::string_view codecId;
  bool prefix;  // matches every CodecID that starts with codecId
  const char16_t* name;
  const char* id;  // null: the CodecID as stored
  VideoReader read;
};

// Rows are searched from the top; the first match wins.
constexpr VideoCodecRow kVideoCodecs[] = {
    {"V_MPEG4/ISO/AVC", false, u"H.264", nullptr, ReadAvc},
    {"V_MPEGH/ISO/HEVC", false, u"H.265", nullptr, ReadHevc},
    {"V_VP8", false, u"VP8", "vp8", nullptr},
    {"V_VP9", false, u"VP9", "vp9", ReadVp9Features},
    {"V_AV1", false, u"AV1", nullptr, ReadAv1},
    {"V_MPEG1", false, u"MPEG-1", nullptr, nullptr},
    {"V_MPEG2", false, u"MPEG-2", nullptr, nullptr},
    {"V_MPEG4/ISO/", true, u"MPEG-4 Visual", nullptr, ReadMpeg4Visual},  // SP, ASP, AP
    {"V_MPEG4/MS/V3", false, u"MPEG-4 Microsoft V3", nullptr, nullptr},
    {"V_THEORA", false, u"Theora", "theora", nullptr},
    {"V_MS/VFW/FOURCC", false, u"V_MS/VFW/FOURCC", nullptr, ReadBitmapInfo},
    {"V_MJPEG", false, u"Motion JPEG", nullptr, nullptr},
    {"V_PRORES", false, u"ProRes", nullptr, nullptr},
    {"V_FFV1", false, u"FFV1", nullptr, nullptr},
    {"V_DIRAC", false, u"Dirac", nullptr, nullptr},
    {"V_UNCOMPRESSED", false, u"Uncompressed", nullptr, nullptr},
    {"V_REAL/", true, u"RealVideo", nullptr, nullptr},
    {"V_QUICKTIME", false, u"QuickTime", nullptr, nullptr},
};

// ---- Audio -------------------------------------------------------------

using AudioReader = void (*)(const Track&, AudioCodec*);

// The AAC CodecIDs that name their profile, for tracks without an
// AudioSpecificConfig: MPEG-2 AAC has object type indications of its own,
// MPEG-4 AAC the audio object type under indication 0x40.
struct AacCodecIdRow {
  std::string_view codecId;
  uint32_t objectTypeIndication;
  uint32_t audioObjectType;
  const char16_t* name;
};

constexpr AacCodecIdRow kAacCodecIds[] = {
    {"A_AAC/MPEG2/MAIN", 0x66, 1, u"MPEG-2 AAC Main"},
    {"A_AAC/MPEG2/LC", 0x67, 2, u"MPEG-2 AAC LC"},
    {"A_AAC/MPEG2/SSR", 0x68, 3, u"MPEG-2 AAC SSR"},
    {"A_AAC/MPEG2/LC/SBR", 0x67, 5, u"HE-AAC"},
    {"A_AAC/MPEG4/MAIN", kObjectTypeMpeg4Audio, 1, u"MPEG-4 AAC main"},
    {"A_AAC/MPEG4/LC", kObjectTypeMpeg4Audio, 2, u"MPEG-4 AAC LC"},
    {"A_AAC/MPEG4/SSR", kObjectTypeMpeg4Audio, 3, u"MPEG-4 AAC SSR"},
    {"A_AAC/MPEG4/LTP", kObjectTypeMpeg4Audio, 4, u"MPEG-4 AAC LTP"},
    {"A_AAC/MPEG4/LC/SBR", kObjectTypeMpeg4Audio, 5, u"HE-AAC"},
};

void ReadAac(const Track& track, AudioCodec* codec) {
  codecs::AudioSpecificConfig config;
  uint32_t indication = kObjectTypeMpeg4Audio;
  uint32_t objectType = 0;
  if (codecs::ReadAudioSpecificConfig(track.codecPrivate.data(), track.codecPrivate.size(),
                                      &config)) {
    objectType = config.objectType;
    if (const char16_t* name = codecs::AacProfileName(config)) codec->name = name;
    codec->channels = config.channels;
    codec->sampleRate = config.sampleRate;
    if (config.sbr) codec->outputSampleRate = config.extensionSampleRate;
  } else {
    const AacCodecIdRow* found = nullptr;
    for (const AacCodecIdRow& row : kAacCodecIds) {
      if (track.codecId == row.codecId) found = &row;
    }
    if (found == nullptr) return;
    indication = found->objectTypeIndication;
    objectType = found->audioObjectType;
    codec->name = found->name;
  }
  // MPEG-2 AAC strings carry the indication alone.
  uint32_t stringObjectType = indication == kObjectTypeMpeg4Audio ? objectType : 0;
  codecs::CodecId id;
  if (codecs::Mp4aCodecId(indication, stringObjectType, &id)) SetText(id, &codec->id);
}

void ReadOpus(const Track& track, AudioCodec* codec) {
  codecs::OpusHead head;
  if (!codecs::ReadOpusHead(track.codecPrivate.data(), track.codecPrivate.size(), &head)) return;
  codec->channels = head.channels;
  // Opus is always decoded at 48 kHz; the header's rate is the input's.
  codec->sampleRate = codecs::kOpusGranuleRate;
}

// The three header packets of a Vorbis stream, in one CodecPrivate: the
// packet count less one, the Xiph-laced sizes of all packets but the last
// (runs of 255 ended by a smaller byte), then the packets, the
// identification header first.
constexpr uint8_t kVorbisPacketsLessOne = 2;

void ReadVorbis(const Track& track, AudioCodec* codec) {
  const ByteView& data = track.codecPrivate;
  if (data.empty() || data[0] != kVorbisPacketsLessOne) return;
  size_t pos = 1;
  for (int packet = 0; packet < kVorbisPacketsLessOne; ++packet) {
    while (pos < data.size() && data[pos] == 255) ++pos;
    if (pos >= data.size()) return;
    ++pos;
  }
  codecs::VorbisIdentification id;
  if (!codecs::ReadVorbisIdentification(data.data() + pos, data.size() - pos, &id)) return;
  codec->channels = id.channels;
  codec->sampleRate = id.sampleRate;
}

// The WAVEFORMATEX of an Audio Compression Manager codec; the 16-byte form
// without cbSize is accepted too.
constexpr size_t kMinWaveFormatSize = 16;

// WAVE_FORMAT_EXTENSIBLE names its codec by the sub-format GUID at offset
// 24, after the 18-byte structure and three extension fields.
constexpr uint16_t kFormatTagExtensible = 0xFFFE;
constexpr size_t kSubFormatOffset = 24;
constexpr size_t kSubFormatSize = 16;

void ReadWaveFormat(const Track& track, AudioCodec* codec) {
  const ByteView& data = track.codecPrivate;
  if (data.size() < kMinWaveFormatSize) return;
  WaveFormat format = DecodeWaveFormat(data.data(), static_cast<uint32_t>(data.size()));
  codec->waveFormat = format;
  const uint8_t* subformat = nullptr;
  if (format.formatTag == kFormatTagExtensible &&
      data.size() >= kSubFormatOffset + kSubFormatSize) {
    subformat = data.data() + kSubFormatOffset;
  }
  codec->name = WaveFormatName(format.formatTag, subformat);
  codec->id = FormatTagCodecId(format.formatTag);
}

struct AudioCodecRow {
  std::string_view codecId;
  bool prefix;
  const char16_t* name;
  const char* id;
  AudioReader read;
  bool pcm = false;
};

constexpr AudioCodecRow kAudioCodecs[] = {
    {"A_OPUS", false, u"Opus", "opus", ReadOpus},
    {"A_VORBIS", false, u"Vorbis", "vorbis", ReadVorbis},
    {"A_AAC", true, u"AAC", nullptr, ReadAac},       // also A_AAC/MPEG2/..., A_AAC/MPEG4/...
    {"A_AC3", true, u"Dolby AC3", "ac-3", nullptr},  // also A_AC3/BSID9, A_AC3/BSID10
    {"A_EAC3", false, u"Dolby E-AC3", "ec-3", nullptr},
    {"A_DTS", true, u"DTS", nullptr, nullptr},  // also A_DTS/EXPRESS, A_DTS/LOSSLESS
    {"A_FLAC", false, u"FLAC", "flac", nullptr},
    {"A_MPEG/L3", false, u"MPEG Layer-3", nullptr, nullptr},
    {"A_MPEG/L2", false, u"MPEG Layer-2", nullptr, nullptr},
    {"A_MPEG/L1", false, u"MPEG Layer-1", nullptr, nullptr},
    {"A_PCM/", true, u"PCM", nullptr, nullptr, true},  // INT/LIT, INT/BIG, FLOAT/IEEE
    {"A_MS/ACM", false, u"A_MS/ACM", nullptr, ReadWaveFormat},
    {"A_TRUEHD", false, u"Dolby TrueHD", nullptr, nullptr},
    {"A_MLP", false, u"MLP", nullptr, nullptr},
    {"A_ALAC", false, u"ALAC", nullptr, nullptr},
    {"A_WAVPACK4", false, u"WavPack", nullptr, nullptr},
    {"A_TTA1", false, u"TTA", nullptr, nullptr},
    {"A_REAL/", true, u"Real Audio", nullptr, nullptr},
    {"A_QUICKTIME", true, u"QuickTime", nullptr, nullptr},
};

template <typename Row, size_t N>
const Row* FindRow(const Row (&table)[N], std::string_view codecId) {
  for (const Row& row : table) {
    if (row.prefix ? StartsWith(codecId, row.codecId) : codecId == row.codecId) return &row;
  }
  return nullptr;
}

}  // namespace

VideoCodec DescribeVideo(const Track& track) {
  VideoCodec codec;
  const VideoCodecRow* row = FindRow(kVideoCodecs, track.codecId);
  if (row == nullptr) {
    codec.name.Widen(track.codecId);
    codec.id.Widen(track.codecId);
    return codec;
  }
  codec.name = row->name;
  codec.id.Widen(row->id != nullptr ? std::string_view(row->id) : track.codecId);
  if (row->read != nullptr && !track.privateEncoded) row->read(track, &codec);
  return codec;
}

AudioCodec DescribeAudio(const Track& track) {
  AudioCodec codec;
  const AudioCodecRow* row = FindRow(kAudioCodecs, track.codecId);
  if (row == nullptr) {
    codec.name.Widen(track.codecId);
    codec.id.Widen(track.codecId);
    return codec;
  }
  codec.name = row->name;
  codec.id.Widen(row->id != nullptr ? std::string_view(row->id) : track.codecId);
  codec.pcm = row->pcm;
  if (row->read != nullptr && !track.privateEncoded) row->read(track, &codec);
  return codec;
}

}  // namespace klarvo::matroska
