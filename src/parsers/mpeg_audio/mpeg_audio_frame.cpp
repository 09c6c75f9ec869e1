#include "parsers/mpeg_audio/mpeg_audio_frame.h"

#include <algorithm>
#include <cstring>

#include "io/byte_reader.h"
#include "model/property_ids.h"

namespace klarvo {

uint32_t FrameLength(uint32_t header) {
  uint32_t rate = MpegAudioSampleRate(header);
  if (rate == 0) return 0;
  uint32_t length = MpegAudioLengthCoefficient(header) * 1000 * MpegAudioKbps(header) / rate;
  if (MpegPadding(header)) length += MpegLayer(header) == kMpegLayer1 ? 4 : 1;
  return length;
}

namespace {

// The offset of the first FF byte in [from, end), or end. Every header
// begins with one. The bytes next to from are looked at one by one, as FF
// bytes come thick in some data (padding, runs of garbage), and the rest
// with memchr.
size_t NextSyncByte(const uint8_t* bytes, size_t from, size_t end) {
  constexpr size_t kNearBytes = 8;
  for (const size_t near = std::min(end, from + kNearBytes); from < near; ++from) {
    if (bytes[from] == 0xFF) return from;
  }
  if (from == end) return end;
  const void* sync = std::memchr(bytes + from, 0xFF, end - from);
  return sync == nullptr ? end : static_cast<size_t>(static_cast<const uint8_t*>(sync) - bytes);
}

}  // namespace

int64_t FindSync(const uint8_t* bytes, size_t length, uint32_t* frameLength) {
  if (bytes == nullptr || length < kMpegAudioHeaderSize) return -1;
  const size_t end = length - kMpegAudioHeaderSize + 1;
  for (size_t k = 0; k < end; ++k) {
    if (bytes[k] != 0xFF) {
      k = NextSyncByte(bytes, k + 1, end);
      if (k == end) break;
    }
    if (!IsMpegAudioHeader(bytes + k)) continue;
    if (frameLength != nullptr) *frameLength = FrameLength(LoadU32BE(bytes + k));
    return static_cast<int64_t>(k);
  }
  return -1;
}

WaveFormat MpegAudioWaveFormat(uint32_t header) {
  WaveFormat format;
  format.channels = MpegAudioChannelCount(header);
  format.samplesPerSec = MpegAudioSampleRate(header);
  format.bitsPerSample = 16;
  return format;
}

void StoreMpegAudioStream(PropertyStore* store, uint32_t header) {
  store->SetString(prop::kAudioCodecName, MpegAudioCodecName(header));
  store->SetUInt32(prop::kAudioBitrate, MpegAudioKbps(header) * 1000);
  SetAudioFormat(store, MpegAudioWaveFormat(header));
}

}  // namespace klarvo
