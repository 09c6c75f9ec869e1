#include "model/wave_format.h"

#include <cstring>

namespace klarvo {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void SetAudioFormat(PropertyStore* store, const WaveFormat& format) {
  uint8_t p[kWaveFormatSize];
  Put16(p + 0, format.formatTag);
  Put16(p + 2, format.channels);
  Put32(p + 4, format.samplesPerSec);
  Put32(p + 8, format.avgBytesPerSec);
  Put16(p + 12, format.blockAlign);
  Put16(p + 14, format.bitsPerSample);
  Put16(p + 16, format.cbSize);
  store->SetBlob(prop::kAudioFormat, p, kWaveFormatSize);
}

WaveFormat DecodeWaveFormat(const uint8_t* bytes, uint32_t length) {
  uint8_t b[kWaveFormatSize] = {};
  std::memcpy(b, bytes, length < kWaveFormatSize ? length : kWaveFormatSize);
  WaveFormat f;
  f.formatTag = static_cast<uint16_t>(b[0] | (b[1] << 8));
  f.channels = static_cast<uint16_t>(b[2] | (b[3] << 8));
  f.samplesPerSec = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
  f.avgBytesPerSec = b[8] | (b[9] << 8) | (b[10] << 16) | (static_cast<uint32_t>(b[11]) << 24);
  f.blockAlign = static_cast<uint16_t>(b[12] | (b[13] << 8));
  f.bitsPerSample = static_cast<uint16_t>(b[14] | (b[15] << 8));
  f.cbSize = static_cast<uint16_t>(b[16] | (b[17] << 8));
  return f;
}

}  // namespace klarvo
