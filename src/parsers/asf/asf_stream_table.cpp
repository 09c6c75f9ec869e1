// The objects that describe ASF streams, gathered into one record per stream
// number, and the final choice of one video and one audio stream.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "model/codec_names.h"
#include "model/numeric.h"
#include "parsers/asf/asf_guids.h"
#include "parsers/asf/asf_parser.h"
#include "parsers/asf/asf_payload_times.h"

namespace klarvo {

using asf::AsfCodecEntry;
using asf::AsfStream;
using asf::StreamKind;

namespace {

// A four-character code as ReadU32LE reads it from a file (first character in
// the low byte), the form in which compression codes and codec-list
// information are compared.
constexpr uint32_t StoredFourcc(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

constexpr uint32_t kFourccM4s2 = StoredFourcc("M4S2");
constexpr uint32_t kFourccDvr = StoredFourcc("DVR ");

// Video compression codes and the names they are reported under; any other
// code is reported as "WMV".
struct VideoCodecName {
  uint32_t code;
  const char16_t* name;
};
constexpr VideoCodecName kVideoCodecNames[] = {
    {StoredFourcc("WMV1"), u"WMV1"}, {StoredFourcc("WMV2"), u"WMV2"},
    {StoredFourcc("WMV3"), u"WMV3"}, {StoredFourcc("MPG4"), u"MPG4"},
    {kFourccM4s2, u"M4S2"},  // also makes the file sub-type 263
    {kFourccDvr, u"MPEG2"},  // a dvr-ms recording
};
constexpr const char16_t* kDefaultVideoCodecName = u"WMV";
// Audio media whose format tag has no name.
constexpr const char16_t* kDefaultAudioCodecName = u"WMA";
// Binary Media audio: MPEG-1 audio payloads in a stream header.
constexpr const char16_t* kBinaryAudioCodecName = u"MPEG1 Audio";

// Fixed part of a Stream Properties object after its identifier, up to the
// type-specific data: size (8) and stream type (16).
constexpr uint64_t kStreamTypeEnd = 40;
// Bits 0-6 of the Stream Properties flags hold the stream number.
constexpr uint16_t kStreamNumberMask = 0x7F;
// The part of a BITMAPINFOHEADER that is read; the rest of its 40 bytes is
// passed over.
constexpr int64_t kBitmapHeaderSize = 40;
constexpr int64_t kBitmapHeaderTail = 20;
constexpr int64_t kWaveFormatExSize = 18;
// A codec-list count with its top bit set is damage: no entries.
constexpr uint32_t kCodecCountInvalidBit = 0x80000000u;
// Extended Stream Properties: the fixed fields after identifier and size,
// up to and including the payload extension system count.
constexpr uint64_t kExtendedStreamFixedSize = 64;
// Every object and sub-object starts with its identifier and a 64-bit size
// that counts both.
constexpr uint32_t kObjectHeaderSize = 24;
// Average time per frame: 100-ns units per second.
constexpr double kHundredNsPerSecond = 10000000.0;
// Room made for stream records, and for codec-list entries and their names,
// when the first arrives: what a file with a few streams needs.
constexpr size_t kTypicalStreamCount = 4;
constexpr size_t kTypicalCodecCount = 4;
constexpr size_t kTypicalCodecNameUnits = 32;
// Data packets up to this size are read into a buffer on the stack.
constexpr uint32_t kStackPacketBytes = 4096;

// What a Binary Media stream with no WAVEFORMATEX of its own is taken to
// carry: MPEG-1 audio, two channels, 48 kHz, 16 bits.
WaveFormat DefaultBinaryAudioFormat() {
  WaveFormat f;
  f.formatTag = 0x50;
  f.channels = 2;
  f.samplesPerSec = 48000;
  f.bitsPerSample = 16;
  return f;
}

std::u16string_view CutName(std::u16string_view name) {
  return name.substr(0, std::min(name.size(), asf::kMaxStreamCodecName));
}

}  // namespace

AsfStream* AsfParser::FindStream(uint32_t number) {
  if (number < kDirectStreamNumbers) {
    uint32_t index = direct_index_[number];
    return index == kNoStream ? nullptr : &streams_[index];
  }
  auto it = stream_index_.find(number);
  return it == stream_index_.end() ? nullptr : &streams_[it->second];
}

AsfStream* AsfParser::FindOrAddStream(uint32_t number) {
  if (AsfStream* record = FindStream(number)) return record;
  if (number < kDirectStreamNumbers) {
    direct_index_[number] = static_cast<uint32_t>(streams_.size());
  } else {
    stream_index_[number] = streams_.size();
  }
  // Files declare a few streams: room for them at once.
  if (streams_.empty()) streams_.reserve(kTypicalStreamCount);
  streams_.emplace_back();
  streams_.back().number = number;
  return &streams_.back();
}

bool AsfParser::FindCodecName(uint16_t type, uint32_t info, std::u16string_view* name) const {
  for (const AsfCodecEntry& entry : codecs_) {
    if (entry.type == type && entry.info == info) {
      *name = std::u16string_view(codec_names_).substr(entry.name_start, entry.name_length);
      return true;
    }
  }
  return false;
}

void AsfParser::ReadStreamProperties(uint64_t size) {
  Guid stream_type = ReadGuidField();
  bool is_video = stream_type == asf::kGuidVideoMedia;
  bool is_audio = stream_type == asf::kGuidAudioMedia;
  bool is_binary = stream_type == asf::kGuidBinaryMedia;
  if (!is_video && !is_audio && !is_binary) {
    // Command, script, image and other streams have no record; the rest of
    // the object is passed over. A size below the fixed part points back.
    if (size < kStreamTypeEnd) {
      reader_->Skip(static_cast<int64_t>(size) - static_cast<int64_t>(kStreamTypeEnd));
    } else {
      SkipForward(size - kStreamTypeEnd);
    }
    return;
  }

  reader_->Skip(24);  // error correction type, time offset
  uint32_t type_specific_length = reader_->ReadU32LE();
  uint32_t error_correction_length = reader_->ReadU32LE();
  uint32_t number = reader_->ReadU16LE() & kStreamNumberMask;
  reader_->Skip(4);  // reserved

  AsfStream* record = FindOrAddStream(number);
  if (is_video) {
    ReadVideoMedia(record);
  } else if (is_audio) {
    ReadAudioMedia(record, type_specific_length);
  } else {
    ReadBinaryMedia(record);
  }
  // A length, never negative.
  SkipForward(error_correction_length);
}

void AsfParser::ReadVideoMedia(AsfStream* record) {
  has_video_ = true;
  video_duration_ms_ = play_duration_ms_;
  record->kind = StreamKind::kVideo;
  record->durationMs = play_duration_ms_;

  reader_->ReadU32LE();  // encoded image width
  reader_->ReadU32LE();  // encoded image height
  reader_->ReadU8();     // reserved flags
  uint16_t format_size = reader_->ReadU16LE();
  // BITMAPINFOHEADER
  reader_->ReadU32LE();  // biSize
  record->width = reader_->ReadU32LE();
  // A negative height is a top-down bitmap: its magnitude is the height.
  uint32_t height = reader_->ReadU32LE();
  record->height = (height & 0x80000000u) != 0 ? 0u - height : height;
  reader_->ReadU16LE();  // biPlanes
  record->bitsPerPixel = reader_->ReadU16LE();
  record->codecId = reader_->ReadU32LE();

  record->videoCodecName = kDefaultVideoCodecName;
  for (const VideoCodecName& row : kVideoCodecNames) {
    if (row.code == record->codecId) {
      record->videoCodecName = row.name;
      break;
    }
  }
  if (record->codecId == kFourccM4s2)
    store_->SetUInt32(prop::kContainerSubtype, KVO_SUBTYPE_ASF_M4S2);
  if (record->codecId == kFourccDvr) is_dvr_ms_ = true;

  // The rest of the bitmap header, then the codec data: the format data
  // size counts the 40-byte header, so a smaller size points back into it.
  reader_->Skip(kBitmapHeaderTail);
  reader_->Skip(static_cast<int64_t>(format_size) - kBitmapHeaderSize);
}

void AsfParser::ReadAudioMedia(AsfStream* record, uint32_t type_specific_length) {
  has_audio_ = true;
  audio_duration_ms_ = play_duration_ms_;
  record->kind = StreamKind::kAudio;
  record->durationMs = play_duration_ms_;

  // WAVEFORMATEX, field by field; the stored block's cbSize stays 0.
  WaveFormat format;
  format.formatTag = reader_->ReadU16LE();
  format.channels = reader_->ReadU16LE();
  format.samplesPerSec = reader_->ReadU32LE();
  format.avgBytesPerSec = reader_->ReadU32LE();
  format.blockAlign = reader_->ReadU16LE();
  format.bitsPerSample = reader_->ReadU16LE();
  record->format = format;
  record->codecId = format.formatTag;
  const char16_t* name = FormatTagName(format.formatTag);
  record->audioCodecName = name[0] != 0 ? name : kDefaultAudioCodecName;

  // The extra format bytes, then whatever the type-specific data holds
  // beyond the structure and those bytes.
  uint16_t extra = reader_->ReadU16LE();
  reader_->Skip(extra);
  reader_->Skip(static_cast<int64_t>(type_specific_length) - extra - kWaveFormatExSize);
}

void AsfParser::ReadBinaryMedia(AsfStream* record) {
  // A stream header embedded as binary media: its major type and subtype
  // tell whether it carries audio.
  Guid major_type = ReadGuidField();
  record->kind =
      major_type == asf::kGuidBinaryMajorTypeAudio ? StreamKind::kAudio : StreamKind::kOther;
  Guid subtype = ReadGuidField();
  if (subtype == asf::kGuidBinarySubtypeMpeg1Payload) record->kind = StreamKind::kAudio;
  bool is_audio = record->kind == StreamKind::kAudio;
  if (is_audio) {
    has_audio_ = true;
    audio_duration_ms_ = play_duration_ms_;
  }

  reader_->ReadU32LE();  // fixed-size samples
  reader_->ReadU32LE();  // temporal compression
  reader_->ReadU32LE();  // sample size
  Guid format_type = ReadGuidField();
  uint32_t format_size = reader_->ReadU32LE();

  if (format_type == asf::kGuidBinaryFormatWaveFormatEx) {
    // The structure copied whole, its own cbSize included; bytes that do
    // not arrive count as 0.
    uint8_t block[kWaveFormatSize] = {};
    reader_->ReadBytes(block, kWaveFormatSize);
    reader_->Skip(static_cast<int64_t>(format_size) - kWaveFormatExSize);
    record->format = DecodeWaveFormat(block, kWaveFormatSize);
    const char16_t* name = FormatTagName(record->format->formatTag);
    record->audioCodecName = name[0] != 0 ? name : kBinaryAudioCodecName;
    return;
  }
  if (is_audio) {
    record->format = DefaultBinaryAudioFormat();
    record->audioCodecName = kBinaryAudioCodecName;
  }
  SkipForward(format_size);
}

void AsfParser::ReadHeaderExtension(uint64_t /*size*/) {
  ReadGuidField();                            // reserved
  reader_->ReadU16LE();                       // reserved
  uint32_t remaining = reader_->ReadU32LE();  // header extension data size

  // The inner objects' sizes should add up to the data size exactly. An
  // object smaller than its own header or larger than what remains, the end
  // of the data, or an object that leads back to its own start ends the loop.
  while (remaining != 0) {
    uint64_t start = reader_->Tell();
    uint8_t header[kObjectHeaderSize];
    if (!reader_->ReadExact(header, kObjectHeaderSize)) break;
    Guid id = asf::GuidFromBytes(header);
    uint64_t size = LoadU64LE(header + asf::kGuidSize);
    if (size < kObjectHeaderSize || size > remaining) break;
    remaining -= static_cast<uint32_t>(size);
    if (id == asf::kGuidExtendedStreamPropertiesObject) {
      ReadExtendedStreamProperties(size);
    } else if (!SkipForward(size - kObjectHeaderSize)) {
      break;
    }
    if (reader_->Tell() <= start) break;
  }
}

void AsfParser::ReadExtendedStreamProperties(uint64_t size) {
  uint64_t left = size - kObjectHeaderSize;  // the caller has checked size >= 24
  ReadU64Field();                            // start time
  ReadU64Field();                            // end time
  uint32_t data_bit_rate = reader_->ReadU32LE();
  reader_->ReadU32LE();  // buffer size
  // initial buffer fullness, alternate data bit rate, alternate buffer size,
  // alternate initial buffer fullness, maximum object size, flags
  reader_->Skip(24);
  uint16_t number = reader_->ReadU16LE();
  reader_->ReadU16LE();                      // stream language index
  uint64_t time_per_frame = ReadU64Field();  // 100-ns units
  uint16_t name_count = reader_->ReadU16LE();
  uint16_t extension_count = reader_->ReadU16LE();

  // Stream names: language index, length, name bytes each.
  uint64_t name_bytes = 0;
  for (uint16_t i = 0; i < name_count; ++i) {
    uint16_t language = 0;
    if (!ReadU16Whole(&language)) break;
    uint16_t length = reader_->ReadU16LE();
    reader_->Skip(length);
    name_bytes += 4 + static_cast<uint64_t>(length);
  }

  AsfStream* record = FindOrAddStream(number);
  record->bitRate = data_bit_rate;
  record->bitRateGiven = true;
  // No time per frame, no frame rate: the stream reports 0.0 as one without
  // this object does.
  record->frameRate =
      time_per_frame != 0 ? kHundredNsPerSecond / static_cast<double>(time_per_frame) : 0.0;

  left -= kExtendedStreamFixedSize + name_bytes;
  // Payload extension systems: GUID, data size (u16), info length, info.
  for (uint16_t i = 0; i < extension_count; ++i) {
    uint8_t system[asf::kGuidSize];
    if (!reader_->ReadExact(system, asf::kGuidSize)) break;
    reader_->ReadU16LE();  // extension data size
    uint32_t info_length = reader_->ReadU32LE();
    SkipForward(info_length);
    left -= 22 + static_cast<uint64_t>(info_length);
  }

  // Bytes left over are an embedded Stream Properties object; its
  // identifier is not compared.
  if (left != 0) {
    ReadGuidField();
    ReadStreamProperties(ReadU64Field());
  }
}

void AsfParser::ReadStreamBitrates(uint64_t /*size*/) {
  uint16_t count = reader_->ReadU16LE();
  for (uint16_t i = 0; i < count; ++i) {
    // The whole field is taken as the number, flag bit included.
    uint16_t number = 0;
    if (!ReadU16Whole(&number)) break;
    AsfStream* record = FindOrAddStream(number);
    record->bitRate = reader_->ReadU32LE();  // average bit rate
    record->bitRateGiven = true;
  }
}

void AsfParser::ReadCodecList(uint64_t /*size*/) {
  reader_->Skip(16);  // reserved GUID
  uint32_t count = reader_->ReadU32LE();
  if (count == 0 || (count & kCodecCountInvalidBit) != 0) return;
  // The count only bounds the loop; the entries end where the data does.
  for (uint32_t i = 0; i < count; ++i) {
    AsfCodecEntry entry;
    if (!ReadU16Whole(&entry.type)) break;
    uint16_t name_units = reader_->ReadU16LE();
    uint16_t kept = static_cast<uint16_t>(std::min<size_t>(name_units, asf::kMaxCodecEntryName));
    if (codec_names_.empty()) codec_names_.reserve(kTypicalCodecNameUnits);
    entry.name_start = codec_names_.size();
    ReadText(static_cast<uint32_t>(kept) * 2, asf::kMaxCodecEntryName, &codec_names_);
    entry.name_length = codec_names_.size() - entry.name_start;
    reader_->Skip(2 * static_cast<int64_t>(name_units - kept));
    uint16_t description_units = reader_->ReadU16LE();
    reader_->Skip(2 * static_cast<int64_t>(description_units));
    uint16_t info_length = reader_->ReadU16LE();
    if (info_length == 2) {
      entry.info = reader_->ReadU16LE();  // the format tag
    } else if (info_length == 4) {
      entry.info = reader_->ReadU32LE();  // the compression code
    } else {
      reader_->Skip(info_length);
    }
    // Only video and audio entries can name a stream.
    if (entry.type != asf::kCodecTypeVideo && entry.type != asf::kCodecTypeAudio) {
      codec_names_.resize(entry.name_start);
      continue;
    }
    if (codecs_.empty()) codecs_.reserve(kTypicalCodecCount);
    codecs_.push_back(entry);
  }
}

double AsfParser::MeasureFrameRate(uint32_t stream_number) {
  if (!has_data_ || packet_size_ == 0 || packet_size_ > asf::kMaxPayloadScanBytes ||
      data_size_ <= asf::kDataObjectHeaderSize) {
    return 0.0;
  }
  uint64_t first_packet = data_start_ + asf::kDataObjectHeaderSize;
  if (first_packet > static_cast<uint64_t>(INT64_MAX) ||
      !reader_->Seek(static_cast<int64_t>(first_packet), kSeekBegin)) {
    return 0.0;
  }
  // Packet by packet, until the times span enough or a limit is reached.
  uint64_t budget =
      std::min<uint64_t>(data_size_ - asf::kDataObjectHeaderSize, asf::kMaxPayloadScanBytes);
  // A packet the reader's cache holds whole is parsed where it lies, its
  // payload data never touched; one the cache does not hold (a host source,
  // or a packet across the cache's end) is read into a buffer first: on the
  // stack for the packet sizes writers use, on the heap for larger ones,
  // made the first time it is needed.
  uint8_t stack_packet[kStackPacketBytes];
  std::unique_ptr<uint8_t[]> heap_packet;
  asf::PresentationTimes times;
  for (uint32_t n = 0; n < asf::kMaxPayloadScanPackets && budget >= packet_size_ &&
                       times.Span() < asf::kEnoughTimeSpanMs;
       ++n) {
    const uint8_t* packet = reader_->Peek(packet_size_);
    if (packet != nullptr) {
      reader_->Skip(packet_size_);
    } else {
      uint8_t* buffer = stack_packet;
      if (packet_size_ > kStackPacketBytes) {
        if (heap_packet == nullptr) heap_packet.reset(new (std::nothrow) uint8_t[packet_size_]);
        if (heap_packet == nullptr) break;
        buffer = heap_packet.get();
      }
      if (!reader_->ReadExact(buffer, packet_size_)) break;
      packet = buffer;
    }
    budget -= packet_size_;
    if (!asf::ReadPresentationTimes(packet, packet_size_, stream_number, &times)) break;
  }
  return asf::FrameRateFromTimes(times);
}

bool AsfParser::SelectStreams() {
  // The stream with the highest bit rate of each kind wins; among equal bit
  // rates the earliest stays.
  AsfStream* video = nullptr;
  AsfStream* audio = nullptr;
  for (AsfStream& record : streams_) {
    if (record.kind == StreamKind::kVideo) {
      if (video == nullptr || video->bitRate < record.bitRate) video = &record;
    } else if (record.kind == StreamKind::kAudio) {
      if (audio == nullptr || audio->bitRate < record.bitRate) audio = &record;
    }
  }
  // A file with neither is not taken.
  if (!is_dvr_ms_ && video == nullptr && audio == nullptr) return false;

  // A codec-list entry for the chosen stream's code names its codec.
  std::u16string_view name;
  if (video != nullptr && FindCodecName(asf::kCodecTypeVideo, video->codecId, &name)) {
    video->videoCodecName = CutName(name);
  }
  if (audio != nullptr && FindCodecName(asf::kCodecTypeAudio, audio->codecId, &name)) {
    audio->audioCodecName = CutName(name);
  }

  // Every stream the header declares, by kind.
  uint32_t video_count = 0;
  uint32_t audio_count = 0;
  for (const AsfStream& record : streams_) {
    if (record.kind == StreamKind::kVideo) ++video_count;
    if (record.kind == StreamKind::kAudio) ++audio_count;
  }
  store_->SetUInt32(prop::kVideoStreamCount, video_count);
  store_->SetUInt32(prop::kAudioStreamCount, audio_count);
  store_->SetUInt32(prop::kSubtitleStreamCount, 0);

  if (video != nullptr) {
    // The compression code as stored (first character in the low byte).
    const uint8_t code[4] = {
        static_cast<uint8_t>(video->codecId), static_cast<uint8_t>(video->codecId >> 8),
        static_cast<uint8_t>(video->codecId >> 16), static_cast<uint8_t>(video->codecId >> 24)};
    store_->SetString(prop::kVideoCodecId, FourccCodecId(code));
    store_->SetUInt16(prop::kPictureWidth, static_cast<uint16_t>(video->width));
    store_->SetUInt16(prop::kPictureHeight, static_cast<uint16_t>(video->height));
    store_->SetUInt16(prop::kBitsPerPixel, video->bitsPerPixel);
    store_->SetUInt32(prop::kVideoBitrate, video->bitRate);
    uint64_t frames = 0;
    if (video->frameRate != 0.0) {
      // Whole seconds times whole frames per second.
      frames = (play_duration_ms_ / 1000) * DoubleToUInt64(video->frameRate);
    } else if ((video->frameRate = MeasureFrameRate(video->number)) != 0.0) {
      frames = DoubleToUInt64(std::round(play_duration_ms_ * video->frameRate / 1000.0));
    }
    store_->SetDouble(prop::kFrameRate, video->frameRate);
    store_->SetUInt32(prop::kFrameCount, static_cast<uint32_t>(frames));
    store_->SetString(prop::kVideoCodecName, video->videoCodecName.data(),
                      video->videoCodecName.size());
  }
  if (audio != nullptr) {
    // Writers that put no bit-rate object in the header leave the rate to
    // the format block's byte rate.
    uint32_t bit_rate = audio->bitRate;
    if (!audio->bitRateGiven && audio->format) bit_rate = audio->format->avgBytesPerSec * 8u;
    store_->SetUInt32(prop::kAudioBitrate, bit_rate);
    store_->SetString(prop::kAudioCodecName, audio->audioCodecName.data(),
                      audio->audioCodecName.size());
    if (audio->format) {
      SetAudioFormat(store_, *audio->format);
      store_->SetString(prop::kAudioCodecId, FormatTagCodecId(audio->format->formatTag));
    }
  }

  // Audio alone can be played from any point without an index.
  uint32_t container = KVO_CONTAINER_WMA;
  bool seekable = true;
  if (is_dvr_ms_ || video != nullptr) {
    container = is_dvr_ms_ ? KVO_CONTAINER_DVR_MS : KVO_CONTAINER_ASF;
    seekable = indexed_;
  }
  store_->SetUInt32(prop::kContainerType, container);
  store_->SetInt32(prop::kSeekable, seekable ? 1 : 0);
  store_->SetInt32(prop::kHasVideo, has_video_ ? 1 : 0);
  store_->SetInt32(prop::kHasAudio, has_audio_ ? 1 : 0);
  if (has_video_) store_->SetInt64(prop::kVideoDuration, static_cast<int64_t>(video_duration_ms_));
  if (has_audio_) store_->SetInt64(prop::kAudioDuration, static_cast<int64_t>(audio_duration_ms_));
  return true;
}

}  // namespace klarvo
