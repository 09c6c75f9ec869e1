#include "parsers/mpeg_audio/mpeg_audio_frame.h"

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

int64_t FindSync(const uint8_t* bytes, size_t length, uint32_t* frameLength) {
  if (bytes == nullptr || length < kMpegAudioHeaderSize) return -1;
  // Every header begins with an FF byte: the search jumps from one to the
  // next with memchr (a run of them is stepped through here).
  const size_t end = length - kMpegAudioHeaderSize + 1;
  for (size_t k = 0; k < end; ++k) {
    if (bytes[k] != 0xFF) {
      const void* sync = std::memchr(bytes + k, 0xFF, end - k);
      if (sync == nullptr) break;
      k = static_cast<size_t>(static_cast<const uint8_t*>(sync) - bytes);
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
