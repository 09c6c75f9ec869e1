#include "parsers/mpeg_system/mpeg_system_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "parsers/codecs/annex_b.h"
#include "parsers/mpeg_system/elementary_stream.h"
#include "parsers/mpeg_system/mpeg_system_tables.h"
#include "parsers/mpeg_system/program_stream.h"

namespace klarvo {
namespace {

// The head of the file, read at once.
constexpr uint32_t kHeadSize = 65536;

// Recording formats whose first packet carries one of these 16-byte
// identifiers at byte 11 are MPEG-2 transport streams with video and audio.
constexpr uint32_t kSignatureOffset = 11;
constexpr uint8_t kPacketSignatures[2][16] = {
    {0x25, 0xE3, 0x95, 0x05, 0x39, 0x25, 0x43, 0x01, 0x92, 0x98, 0x6D, 0x88, 0x74, 0x8C, 0x54,
     0xF3},
    {0x6D, 0x6A, 0x84, 0xE3, 0x32, 0x66, 0x4F, 0x6F, 0xA9, 0x5D, 0xB9, 0x9C, 0x56, 0xEC, 0xAC,
     0xEA},
};

// The lowest code of the start codes that begin a program stream's units
// or an elementary stream: the sequence header; picture and slice codes
// below it never start a file.
constexpr uint8_t kFirstLeadingCode = kCodeSequenceHeader;

// What a video or audio stream known only by its type or id is stored as.
void StoreNamedVideo(PropertyStore* store, EsCodec codec, uint8_t type) {
  VideoStreamInfo named;
  named.name = CodecNameOnly(codec, type);
  named.codecId = CodecIdOnly(codec, type);
  StoreVideoStream(store, named);
}

void StoreNamedAudio(PropertyStore* store, EsCodec codec, uint8_t type) {
  AudioStreamInfo named;
  named.name = CodecNameOnly(codec, type);
  named.codecId = CodecIdOnly(codec, type);
  StoreAudioStream(store, named);
}

void StoreTiming(PropertyStore* store, bool has_duration, uint32_t duration_ms, bool video_read,
                 const VideoStreamInfo& video, bool stamps_seen, uint64_t file_size) {
  if (has_duration) {
    store->SetUInt32(prop::kDuration, duration_ms);
    if (video_read && video.frameRate > 0.0) {
      store->SetUInt32(prop::kFrameCount, FrameCount(duration_ms, video.frameRate));
    }
  } else if (!stamps_seen && video_read && video.bitRate != 0) {
    // Without any time: the file size over the sequence header's bit rate.
    uint32_t ms = DurationFromBitRate(file_size, video.bitRate);
    if (ms != 0) store->SetUInt32(prop::kDuration, ms);
  }
}

}  // namespace

MpegSystemParser::MpegSystemParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store) {
  store_->SetInt32(prop::kSeekable, 1);
  store_->SetInt32(prop::kHasVideo, 0);
  store_->SetInt32(prop::kHasAudio, 0);
}

int32_t MpegSystemParser::Parse() {
  file_size_ = reader_->GetSize();
  uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(file_size_, kHeadSize));
  head_.reset(new (std::nothrow) uint8_t[want == 0 ? 1 : want]);
  if (!head_) return kFail;
  head_size_ = want == 0 ? 0 : reader_->ReadBytes(head_.get(), want);
  if (head_size_ == 0) return kFail;
  if (HasPacketSignature()) return kOk;
  // A file whose first start code comes before its first run of packets is
  // a program stream: runs after that code are not looked for.
  TransportLayout layout;
  if (FindTransportLayout(head_.get(), head_size_, file_size_, FirstStartCode(), &layout)) {
    return ParseTransport(layout);
  }
  return ParseProgram();
}

bool MpegSystemParser::HasPacketSignature() {
  if (head_size_ < kTsPacketSize) return false;
  for (const auto& signature : kPacketSignatures) {
    if (std::memcmp(head_.get() + kSignatureOffset, signature, sizeof signature) != 0) continue;
    store_->SetInt32(prop::kHasVideo, 1);
    store_->SetInt32(prop::kHasAudio, 1);
    store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_MPEG_SYSTEM);
    store_->SetUInt32(prop::kContainerSubtype, KVO_SUBTYPE_MPEG2_SYSTEM);
    return true;
  }
  return false;
}

size_t MpegSystemParser::FirstStartCode() const {
  const uint8_t* data = head_.get();
  for (size_t at = codecs::FindStartCode(data, head_size_, 0);
       at < head_size_ && head_size_ - at >= kStartCodeSize;
       at = codecs::FindStartCode(data, head_size_, at + 1)) {
    if (data[at + 3] >= kFirstLeadingCode) return at;
  }
  return head_size_;
}

int32_t MpegSystemParser::ParseTransport(const TransportLayout& layout) {
  TransportStreamScan scan(reader_, file_size_, head_.get(), head_size_, layout);
  scan.Run();
  const TransportResult& r = scan.result();
  // Packets at the right spacing are not enough: their tables or a PES
  // packet must read, and they must carry video or audio.
  if (!r.tablesRead && !r.pesFound) return kFail;
  if (r.videoStreams == 0 && r.audioStreams == 0) return kFail;
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_MPEG_SYSTEM);
  store_->SetUInt32(prop::kContainerSubtype,
                    r.atsc ? KVO_SUBTYPE_MPEG2_ATSC : KVO_SUBTYPE_MPEG2_SYSTEM);
  if (r.videoStreams > 0) {
    if (r.videoRead) {
      StoreVideoStream(store_, r.video);
    } else {
      StoreNamedVideo(store_, r.videoCodec, r.videoStreamType);
    }
  }
  if (r.audioStreams > 0) {
    if (r.audioRead) {
      StoreAudioStream(store_, r.audio);
    } else {
      StoreNamedAudio(store_, r.audioCodec, r.audioStreamType);
    }
  }
  StoreTiming(store_, r.hasDuration, r.durationMs, r.videoRead, r.video, r.stampsSeen, file_size_);
  store_->SetUInt32(KVO_PROP_VIDEO_STREAM_COUNT, r.videoStreams);
  store_->SetUInt32(KVO_PROP_AUDIO_STREAM_COUNT, r.audioStreams);
  store_->SetUInt32(KVO_PROP_SUBTITLE_STREAM_COUNT, r.subtitleStreams);
  return kOk;
}

int32_t MpegSystemParser::ParseProgram() {
  ProgramStreamScan scan(reader_, file_size_, std::move(head_), head_size_);
  scan.Run();
  const ProgramResult& r = scan.result();
  // Units chained at the positions their lengths give (or a valid sequence
  // header), and a video or audio stream's header read from them.
  if (!r.structured) return kFail;
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_MPEG_SYSTEM);
  store_->SetUInt32(prop::kContainerSubtype, r.subtype);
  if (r.videoRead) StoreVideoStream(store_, r.video);
  if (r.audioRead) StoreAudioStream(store_, r.audio);
  StoreTiming(store_, r.hasDuration, r.durationMs, r.videoRead, r.video, r.hasDuration, file_size_);
  store_->SetUInt32(KVO_PROP_VIDEO_STREAM_COUNT, r.videoStreams);
  store_->SetUInt32(KVO_PROP_AUDIO_STREAM_COUNT, r.audioStreams);
  store_->SetUInt32(KVO_PROP_SUBTITLE_STREAM_COUNT, r.subtitleStreams);
  return kOk;
}

}  // namespace klarvo
