// The AVI header chunks: the main header, the OpenDML extended header, and
// each stream's header and format.
#include <cmath>

#include "model/codec_names.h"
#include "model/numeric.h"
#include "model/wave_format.h"
#include "parsers/riff/riff_parser.h"

namespace klarvo {
namespace {

// Video codes that decide the AVI sub-type, compared without regard to case.
struct VideoKindEntry {
  char code[5];
  uint32_t kind;
};

constexpr VideoKindEntry kVideoKinds[] = {
    {"dvsd", KVO_SUBTYPE_AVI_DV},     // DV, standard definition
    {"dvhd", KVO_SUBTYPE_AVI_DV},     // DV, high definition
    {"dvld", KVO_SUBTYPE_AVI_DV},     // DV, long play
    {"DX50", KVO_SUBTYPE_AVI_MPEG4},  // MPEG-4 family
    {"DX40", KVO_SUBTYPE_AVI_MPEG4}, {"divx", KVO_SUBTYPE_AVI_MPEG4},
    {"div3", KVO_SUBTYPE_AVI_MPEG4}, {"xvid", KVO_SUBTYPE_AVI_MPEG4},
    {"mpg4", KVO_SUBTYPE_AVI_MPEG4}, {"mp4v", KVO_SUBTYPE_AVI_MPEG4},
    {"MJPG", KVO_SUBTYPE_AVI_MJPEG},  // Motion JPEG
};

char16_t LowerAscii(char16_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
}

// A codec name of exactly four characters with ASCII capitals lowered; the
// video codes are all four characters long, so no other name matches one.
struct LoweredCode {
  bool four = false;
  char16_t c[4] = {};
};

LoweredCode LowerFourCharacters(const char16_t* name) {
  LoweredCode lowered;
  for (int i = 0; i < 4; ++i) {
    if (name[i] == 0) return lowered;
    lowered.c[i] = LowerAscii(name[i]);
  }
  lowered.four = name[4] == 0;
  return lowered;
}

// The name equals the four-character code without regard to ASCII case.
bool EqualsIgnoringCase(const LoweredCode& name, const char (&code)[5]) {
  if (!name.four) return false;
  for (int i = 0; i < 4; ++i) {
    if (name.c[i] != LowerAscii(static_cast<char16_t>(code[i]))) return false;
  }
  return true;
}

// The first four characters of text are code (case counts).
bool StartsWith(const char16_t* text, const char (&code)[5]) {
  for (int i = 0; i < 4; ++i) {
    if (text[i] != static_cast<char16_t>(code[i])) return false;
  }
  return true;
}

// A format code with a 0xFF byte is no real code: the stream header's
// handler and frame rectangle describe the picture instead.
bool HasFfByte(const uint8_t (&code)[4]) {
  for (uint8_t c : code) {
    if (c == 0xFF) return true;
  }
  return false;
}

// The audio sample rate coded in bits 3 to 5 of the first word of DVINFO.
uint32_t DvSampleRate(const uint8_t* dvInfo) {
  switch ((LoadU32BE(dvInfo) >> 3) & 7) {
    case 0: return 48000;
    case 1: return 44100;
    case 2: return 32000;
    default: return 0;
  }
}

constexpr double kMicrosecondsPerSecond = 1000000.0;

// PCM (1), IEEE float (3), or an extensible format with either as its
// sub-format: the formats whose byte rate is the sample rate times the block.
bool IsPcmFormat(uint16_t tag, const uint8_t* subformat) {
  uint16_t inner = 0;
  if (tag == kFormatTagExtensible && subformat != nullptr && SubFormatTag(subformat, &inner)) {
    tag = inner;
  }
  return tag == 1 || tag == 3;
}

// A DVINFO whose first byte is 0xC0 describes no audio to build a format from.
constexpr uint8_t kDvNoAudioSource = 0xC0;

}  // namespace

int32_t RiffParser::FramesToMs(uint32_t frames) const {
  return DoubleToInt32(frames / frame_rate_ * 1000.0);
}

void RiffParser::SetVideoKind(VideoKind kind) { video_kind_ = kind; }

void RiffParser::ReadMainHeader() {
  uint8_t bytes[riff::kMainHeaderSize] = {};
  reader_->ReadBytes(bytes, sizeof bytes);
  main_header_ = riff::DecodeMainHeader(bytes);
  store_->SetUInt32(prop::kFrameCount, main_header_.totalFrames);
  if (main_header_.microSecPerFrame != 0) {
    frame_rate_ = kMicrosecondsPerSecond / main_header_.microSecPerFrame;
    store_->SetDouble(prop::kFrameRate, frame_rate_);
    duration_ms_ = FramesToMs(main_header_.totalFrames);
  }
}

// OpenDML files hold the frame count of the whole file here; the main
// header's count covers only the first RIFF form.
void RiffParser::ReadExtendedHeader() {
  main_header_.totalFrames = reader_->ReadU32LE();
  if (frame_rate_ > 0 && duration_ms_ == 0) {
    duration_ms_ = FramesToMs(main_header_.totalFrames);
    store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(duration_ms_));
  }
}

void RiffParser::ReadStreamHeader() {
  uint8_t bytes[riff::kStreamHeaderSize] = {};
  reader_->ReadBytes(bytes, sizeof bytes);
  stream_header_ = riff::DecodeStreamHeader(bytes);
  ++stream_count_;
  switch (stream_header_.type) {
    case riff::kFourccVids:
    case riff::kFourccIavs: ++video_stream_count_; break;
    case riff::kFourccAuds: ++audio_stream_count_; break;
    case riff::kFourccTxts: ++text_stream_count_; break;
    default: break;  // MIDI and others
  }
}

void RiffParser::ReadStreamFormat() {
  switch (stream_header_.type) {
    case riff::kFourccVids: ReadVideoFormat(); break;  // BITMAPINFOHEADER
    case riff::kFourccAuds: ReadAudioFormat(); break;  // WAVEFORMATEX
    case riff::kFourccIavs: ReadDvFormat(); break;     // DVINFO
    default: break;                                    // text, MIDI, ...: not described
  }
}

void RiffParser::ReadVideoFormat() {
  has_video_ = true;
  uint8_t bytes[riff::kBitmapInfoSize] = {};
  reader_->ReadBytes(bytes, sizeof bytes);
  riff::BitmapInfo format = riff::DecodeBitmapInfo(bytes);
  store_->SetUInt16(prop::kBitsPerPixel, format.bitCount);

  char16_t name[kFourccTextSize];
  if (HasFfByte(format.compression)) {
    store_->SetUInt16(prop::kPictureWidth, stream_header_.frameRight);
    store_->SetUInt16(prop::kPictureHeight, stream_header_.frameBottom);
    FourccToText(stream_header_.handler, name);
    store_->SetString(prop::kVideoCodecId, FourccCodecId(stream_header_.handler));
  } else {
    FourccToText(format.compression, name);
    store_->SetString(prop::kVideoCodecId, FourccCodecId(format.compression));
    store_->SetUInt16(prop::kPictureWidth, static_cast<uint16_t>(format.width));
    store_->SetUInt16(prop::kPictureHeight, static_cast<uint16_t>(format.height));
  }
  store_->SetString(prop::kVideoCodecName, name);

  if (stream_header_.scale != 0) {
    frame_rate_ = static_cast<double>(stream_header_.rate) / stream_header_.scale;
    store_->SetDouble(prop::kFrameRate, frame_rate_);
  }
  if (frame_rate_ > 0) {
    duration_ms_ = FramesToMs(main_header_.totalFrames);
    store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(duration_ms_));
    store_->SetUInt32(prop::kVideoDuration, static_cast<uint32_t>(duration_ms_));
  }

  LoweredCode lowered = LowerFourCharacters(name);
  for (const VideoKindEntry& entry : kVideoKinds) {
    if (EqualsIgnoringCase(lowered, entry.code)) {
      SetVideoKind(static_cast<VideoKind>(entry.kind));
      break;
    }
  }
  // ffmpeg's MPEG-4 Part 2 code: the profile is read as for the family,
  // without the family's sub-type.
  if (EqualsIgnoringCase(lowered, "FMP4")) scan_profile_ = true;
  // Uncompressed pictures have the code 0, which spells nothing.
  if (name[0] == 0) store_->SetString(prop::kVideoCodecName, u"RGB");
}

void RiffParser::ReadAudioFormat() {
  has_audio_ = true;
  uint8_t bytes[kWaveFormatSize] = {};
  reader_->ReadBytes(bytes, sizeof bytes);
  WaveFormat format = DecodeWaveFormat(bytes, sizeof bytes);
  uint8_t subformat[16];
  bool hasSubformat =
      format.formatTag == kFormatTagExtensible && format.cbSize >= kExtensibleExtensionSize &&
      chunk_size_ >= kWaveFormatSize + kExtensibleExtensionSize && ReadExtensionGuid(subformat);
  // Five channels are reported as six: the layout is taken to be 5.1.
  if (format.channels == 5) format.channels = 6;
  if (format.blockAlign == 0) {
    format.blockAlign =
        static_cast<uint16_t>(static_cast<uint32_t>(format.bitsPerSample) * format.channels / 8);
  }
  // Only PCM has a byte rate that follows from the sample layout; a
  // compressed stream that states none has a variable rate, measured after
  // the walk.
  if (format.avgBytesPerSec == 0 &&
      IsPcmFormat(format.formatTag, hasSubformat ? subformat : nullptr)) {
    format.avgBytesPerSec = format.samplesPerSec * static_cast<uint32_t>(format.blockAlign);
  }
  store_->SetString(prop::kAudioCodecName,
                    WaveFormatName(format.formatTag, hasSubformat ? subformat : nullptr));
  store_->SetString(prop::kAudioCodecId, FormatTagCodecId(format.formatTag));
  SetAudioFormat(store_, format);
  reported_audio_ = format;
  if (audio_streams_.size() < kMaxAudioStreams) {
    AudioStream stream;
    stream.number = stream_count_ == 0 ? 0 : stream_count_ - 1;
    stream.header = stream_header_;
    stream.byteRate = format.avgBytesPerSec;
    audio_streams_.push_back(stream);
  }
  audio_bit_rate_ = format.avgBytesPerSec * 8u;
  store_->SetUInt32(prop::kAudioBitrate, audio_bit_rate_);
  if (duration_ms_ <= 0 && format.avgBytesPerSec != 0) {
    duration_ms_ = static_cast<int32_t>(
        static_cast<uint32_t>(reader_->GetSize() * 1000 / format.avgBytesPerSec));
  }
  store_->SetUInt32(prop::kAudioDuration, static_cast<uint32_t>(duration_ms_));
  store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(duration_ms_));
}

// A type-1 DV stream: audio and video interleaved in one stream. DVINFO tells
// the audio's sample rate; the picture size follows from the frame rate.
void RiffParser::ReadDvFormat() {
  uint8_t bytes[riff::kDvInfoSize] = {};
  uint32_t got = reader_->ReadBytes(bytes, sizeof bytes);
  if (got > 0 && bytes[0] != kDvNoAudioSource) {
    WaveFormat format;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.samplesPerSec = DvSampleRate(bytes);
    format.avgBytesPerSec = format.samplesPerSec * 4;
    SetAudioFormat(store_, format);
    store_->SetString(prop::kAudioCodecName, u"PCM");
    audio_bit_rate_ = format.avgBytesPerSec * 8u;
    store_->SetUInt32(prop::kAudioBitrate, audio_bit_rate_);
  }
  SetVideoKind(kInterleavedDv);
  has_video_ = true;

  if (stream_header_.scale != 0) {
    frame_rate_ = static_cast<double>(stream_header_.rate) / stream_header_.scale;
    store_->SetDouble(prop::kFrameRate, frame_rate_);
    char16_t name[kFourccTextSize];
    FourccToText(stream_header_.handler, name);
    store_->SetString(prop::kVideoCodecName, name);
    store_->SetString(prop::kVideoCodecId, FourccCodecId(stream_header_.handler));
    // 25 frames per second is the 625-line system; anything else 525 lines.
    bool is625 = std::fabs(std::trunc(frame_rate_ - 25)) < 0.001;
    if (StartsWith(name, "dvsd")) {
      store_->SetUInt16(prop::kPictureWidth, 720);
      store_->SetUInt16(prop::kPictureHeight, is625 ? 576 : 480);
    } else if (StartsWith(name, "dvhd")) {
      store_->SetUInt16(prop::kPictureWidth, 1440);
      store_->SetUInt16(prop::kPictureHeight, is625 ? 1152 : 960);
    }
    if (frame_rate_ > 0) {
      duration_ms_ = FramesToMs(main_header_.totalFrames);
      store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(duration_ms_));
      store_->SetUInt32(prop::kVideoDuration, static_cast<uint32_t>(duration_ms_));
    }
  }
}

}  // namespace klarvo
