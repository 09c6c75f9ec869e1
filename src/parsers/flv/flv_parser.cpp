#include "parsers/flv/flv_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "model/numeric.h"

namespace klarvo {
namespace {

// The file header: "FLV", the version, the flags byte (bit 2 audio, bit 0
// video), and the offset of the data, which begins with the previous-tag
// size 0 of a tag that does not exist.
constexpr uint32_t kFileHeaderSize = 9;
constexpr uint8_t kFlagAudio = 0x04;
constexpr uint8_t kFlagVideo = 0x01;
constexpr uint32_t kPreviousTagSizeSize = 4;
// A tag header: type with the filter bit, 24-bit data size, 24-bit time
// stamp and its 8 high bits, 24-bit stream id.
constexpr uint32_t kTagHeaderSize = 11;
constexpr uint8_t kTagTypeMask = 0x1F;
constexpr uint8_t kTagFilterBit = 0x20;  // encrypted: the body is not readable

// Durations above this many seconds do not fit 32 bits of milliseconds.
constexpr double kMaxDurationSeconds = 4294967.0;

uint32_t LoadU24BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

uint32_t TagTimestamp(const uint8_t* header) {
  return LoadU24BE(header + 4) | (static_cast<uint32_t>(header[7]) << 24);
}

}  // namespace

const uint8_t* FlvParser::ReadTagHead(uint32_t size, uint32_t wanted,
                                      uint32_t (*head)(uint8_t, uint32_t), uint8_t* room,
                                      uint32_t roomSize, std::unique_ptr<uint8_t[]>* spill,
                                      uint32_t* delivered) {
  *delivered = 0;
  // No more than the tag and the source still hold.
  const uint64_t left = reader_->Remaining();
  uint32_t n = std::min(size, wanted);
  if (left < n) n = static_cast<uint32_t>(left);
  if (n == 0) return nullptr;
  // A head that is decoded at once is looked at in place when the reader's
  // cache holds it.
  if (head != nullptr) {
    if (const uint8_t* first = reader_->Peek(1)) {
      const uint32_t m = head(first[0], n);
      if (const uint8_t* bytes = reader_->Peek(m)) {
        *delivered = m;
        return bytes;
      }
    }
  }
  if (reader_->ReadBytes(room, 1) != 1) return nullptr;
  n = head != nullptr ? head(room[0], n) : n;
  uint8_t* bytes = room;
  if (n > roomSize) {
    spill->reset(new (std::nothrow) uint8_t[n]);
    if (!*spill) return nullptr;
    bytes = spill->get();
    bytes[0] = room[0];
  }
  *delivered = 1 + (n > 1 ? reader_->ReadBytes(bytes + 1, n - 1) : 0);
  return bytes;
}

void FlvParser::ReadScriptTag(uint32_t size) {
  if (size > kMaxScriptReadWhole && reader_->Remaining() > kMaxScriptReadWhole) {
    ReadLargeScriptTag(size);
    return;
  }
  uint32_t delivered = 0;
  const uint8_t* body = ReadTagHead(size, kMaxScriptSize, nullptr, script_room_, kScriptInPlace,
                                    &script_spill_, &delivered);
  if (body != nullptr) ReadMetadata(body, delivered);
}

void FlvParser::ReadMetadata(const uint8_t* body, size_t size) {
  Amf0Reader amf(body, size);
  Amf0Item name;
  if (!amf.ReadItem(&name) || !name.IsText() || name.text != "onMetaData") return;
  // A value cut short by the bytes or a limit still gives the members read
  // whole before that.
  Amf0Type type;
  if (!amf.BeginMembers(&type)) return;
  ReadFlvMetadata(&amf, &metadata_);
  metadata_read_ = true;
}

void FlvParser::ReadAudioTag(uint32_t size) {
  uint8_t room[kTagHeadInPlace];
  std::unique_ptr<uint8_t[]> spill;
  uint32_t delivered = 0;
  const uint8_t* body =
      ReadTagHead(size, kMaxTagHeadSize, FlvAudioTagHead, room, sizeof room, &spill, &delivered);
  if (body != nullptr) DecodeFlvAudioTag(body, delivered, &audio_);
}

void FlvParser::ReadVideoTag(uint32_t size) {
  uint8_t room[kTagHeadInPlace];
  std::unique_ptr<uint8_t[]> spill;
  uint32_t delivered = 0;
  const uint8_t* body =
      ReadTagHead(size, kMaxTagHeadSize, FlvVideoTagHead, room, sizeof room, &spill, &delivered);
  if (body != nullptr) DecodeFlvVideoTag(body, delivered, &video_);
}

// A step forward is a skip, which the reader makes inside its cached bytes.
bool FlvParser::SeekTo(uint64_t position) {
  const uint64_t here = reader_->Tell();
  if (position >= here && position - here <= static_cast<uint64_t>(INT64_MAX)) {
    return position == here || reader_->Skip(static_cast<int64_t>(position - here));
  }
  return reader_->Seek(static_cast<int64_t>(position), kSeekBegin);
}

void FlvParser::WalkTags(uint64_t offset) {
  for (int tags = 0; tags < kMaxTagsWalked; ++tags) {
    bool audioDone = FlvAudioComplete(audio_) || (!flag_audio_ && !audio_.seen);
    bool videoDone = FlvVideoComplete(video_) || (!flag_video_ && !video_.seen);
    if (audioDone && videoDone && (metadata_read_ || tags > 0)) return;
    uint8_t header[kTagHeaderSize];
    if (!SeekTo(offset)) return;
    // The header in place where the reader's cache holds it, else read.
    if (const uint8_t* cached = reader_->Peek(kTagHeaderSize)) {
      std::memcpy(header, cached, kTagHeaderSize);
      reader_->Skip(kTagHeaderSize);
    } else if (!reader_->ReadExact(header, kTagHeaderSize)) {
      return;
    }
    const uint32_t size = LoadU24BE(header + 1);
    if (tags == 0) first_timestamp_ = TagTimestamp(header);
    if ((header[0] & kTagFilterBit) == 0) {
      switch (header[0] & kTagTypeMask) {
        case kFlvTagScript:
          if (!metadata_read_) ReadScriptTag(size);
          break;
        case kFlvTagAudio:
          if (!FlvAudioComplete(audio_)) ReadAudioTag(size);
          break;
        case kFlvTagVideo:
          if (!FlvVideoComplete(video_)) ReadVideoTag(size);
          break;
        default: break;  // other types carry nothing that is reported
      }
    }
    offset += uint64_t{kTagHeaderSize} + size + kPreviousTagSizeSize;
  }
}

bool FlvParser::ReadLastTimestamp(uint64_t dataStart, uint32_t* milliseconds) {
  const uint64_t end = reader_->GetSize();
  if (end < dataStart || end - dataStart < kPreviousTagSizeSize + kTagHeaderSize) return false;
  uint8_t field[kPreviousTagSizeSize];
  if (!reader_->Seek(static_cast<int64_t>(end - kPreviousTagSizeSize), kSeekBegin) ||
      !reader_->ReadExact(field, sizeof field)) {
    return false;
  }
  // The last field counts the last tag, header included.
  const uint32_t tagSize = LoadU32BE(field);
  if (tagSize < kTagHeaderSize || tagSize > end - kPreviousTagSizeSize - dataStart) return false;
  const uint64_t tagStart = end - kPreviousTagSizeSize - tagSize;
  uint8_t header[kTagHeaderSize];
  if (!reader_->Seek(static_cast<int64_t>(tagStart), kSeekBegin) ||
      !reader_->ReadExact(header, kTagHeaderSize)) {
    return false;
  }
  const uint8_t type = header[0] & kTagTypeMask;
  if (type != kFlvTagAudio && type != kFlvTagVideo && type != kFlvTagScript) return false;
  if (LoadU24BE(header + 1) != tagSize - kTagHeaderSize) return false;
  *milliseconds = TagTimestamp(header);
  return true;
}

int32_t FlvParser::Parse() {
  // The metadata's texts lie in the script data until they are stored.
  uint8_t room[kScriptInPlace];
  script_room_ = room;
  const int32_t result = ParseFile();
  script_room_ = nullptr;
  return result;
}

int32_t FlvParser::ParseFile() {
  uint8_t header[kFileHeaderSize];
  if (!reader_->ReadExact(header, kFileHeaderSize)) return kFail;
  if (std::memcmp(header, "FLV", 3) != 0) return kFail;
  const uint32_t dataOffset = LoadU32BE(header + 5);
  if (dataOffset < kFileHeaderSize || dataOffset > reader_->GetSize()) return kFail;
  flag_audio_ = (header[4] & kFlagAudio) != 0;
  flag_video_ = (header[4] & kFlagVideo) != 0;

  const uint64_t firstTag = uint64_t{dataOffset} + kPreviousTagSizeSize;
  WalkTags(firstTag);

  std::optional<uint32_t> durationMs;
  // The metadata's seconds to the nearest millisecond; a value past what the
  // property holds is left out like a missing one.
  if (metadata_.duration && std::isfinite(*metadata_.duration) && *metadata_.duration > 0 &&
      *metadata_.duration < kMaxDurationSeconds) {
    durationMs = DoubleToUInt32(*metadata_.duration * 1000.0 + 0.5);
  } else {
    // A recording of a live stream can begin at any time stamp.
    uint32_t last = 0;
    if (ReadLastTimestamp(firstTag, &last) && first_timestamp_ && last >= *first_timestamp_) {
      durationMs = last - *first_timestamp_;
    }
  }
  StoreFlv(store_, flag_audio_ || audio_.seen, flag_video_ || video_.seen, metadata_, audio_,
           video_, durationMs);
  if (large_script_ && !large_script_->cut.empty()) StoreWholeTexts();
  return kOk;
}

}  // namespace klarvo
