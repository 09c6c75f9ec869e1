// MPEG audio frame headers (MPEG-1, MPEG-2 and MPEG-2.5, Layers I to III):
// the header search, the frame-length rule and the value tables. Shared by
// the MPEG audio file parser and by the readers of MPEG audio inside program
// and transport streams.
//
// A header is four bytes read big-endian into a 32-bit word:
//   31..21 sync (all ones)     20..19 version ID   18..17 layer
//   16     protection          15..12 bit-rate     11..10 sample-rate index
//   9      padding             8      private      7..6   channel mode
//   5..0   mode extension, copyright, original, emphasis
#ifndef KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_FRAME_H
#define KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_FRAME_H

#include <cstddef>
#include <cstdint>

#include "model/property_store.h"
#include "model/wave_format.h"

namespace klarvo {

// Version IDs (header bits 20..19).
constexpr uint32_t kMpegVersion25 = 0;
constexpr uint32_t kMpegVersionReserved = 1;
constexpr uint32_t kMpegVersion2 = 2;
constexpr uint32_t kMpegVersion1 = 3;

// Layers (header bits 18..17).
constexpr uint32_t kMpegLayerReserved = 0;
constexpr uint32_t kMpegLayer3 = 1;
constexpr uint32_t kMpegLayer2 = 2;
constexpr uint32_t kMpegLayer1 = 3;

// Channel mode 3 is a single channel; 0 to 2 carry two.
constexpr uint32_t kMpegChannelModeMono = 3;

// Bytes of a frame header.
constexpr uint32_t kMpegAudioHeaderSize = 4;

// kbit/s by ((version ID * 4 + layer) * 16 + bit-rate index). The reserved
// version and layer 0 are all zero, as are indexes 0 (free format) and 15.
// MPEG-2.5 shares the rows of MPEG-2 (the lower sampling frequencies).
// clang-format off
inline constexpr uint16_t MpegAudioBitrates[4 * 4 * 16] = {
  // MPEG-2.5: reserved layer, Layer III, Layer II, Layer I
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160, 0,
  0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160, 0,
  0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0,
  // reserved version
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  // MPEG-2: reserved layer, Layer III, Layer II, Layer I
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160, 0,
  0, 8,  16, 24, 32, 40, 48, 56, 64,  80,  96,  112, 128, 144, 160, 0,
  0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0,
  // MPEG-1: reserved layer, Layer III, Layer II, Layer I
  0, 0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,
  0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0,
  0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0,
  0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0,
};
// clang-format on

// Hz by (version ID * 4 + sample-rate index); index 3 and the reserved
// version are 0.
inline constexpr uint32_t MpegAudioSampleRates[4 * 4] = {
    11025, 12000, 8000,  0,  // MPEG-2.5
    0,     0,     0,     0,  // reserved
    22050, 24000, 16000, 0,  // MPEG-2
    44100, 48000, 32000, 0,  // MPEG-1
};

// Channels by channel mode: stereo, joint stereo, dual channel, mono.
inline constexpr uint16_t MpegAudioChannels[4] = {2, 2, 2, 1};

// Codec names by (version ID * 4 + layer): the version's name and the
// layer's, as in "MPEG-1 layer 3"; the reserved version and layer add
// nothing.
inline constexpr const char16_t* MpegAudioCodecNames[4 * 4] = {
    u"MPEG-2.5", u"MPEG-2.5 layer 3", u"MPEG-2.5 layer 2", u"MPEG-2.5 layer 1",
    u"",         u" layer 3",         u" layer 2",         u" layer 1",
    u"MPEG-2",   u"MPEG-2 layer 3",   u"MPEG-2 layer 2",   u"MPEG-2 layer 1",
    u"MPEG-1",   u"MPEG-1 layer 3",   u"MPEG-1 layer 2",   u"MPEG-1 layer 1",
};

// Header fields.
constexpr uint32_t MpegVersionId(uint32_t header) { return (header >> 19) & 3; }
constexpr uint32_t MpegLayer(uint32_t header) { return (header >> 17) & 3; }
constexpr uint32_t MpegBitrateIndex(uint32_t header) { return (header >> 12) & 0xF; }
constexpr uint32_t MpegSampleRateIndex(uint32_t header) { return (header >> 10) & 3; }
constexpr bool MpegPadding(uint32_t header) { return ((header >> 9) & 1) != 0; }
constexpr uint32_t MpegChannelMode(uint32_t header) { return (header >> 6) & 3; }

// Table values for a header.
constexpr uint32_t MpegAudioKbps(uint32_t header) {
  return MpegAudioBitrates[(MpegVersionId(header) * 4 + MpegLayer(header)) * 16 +
                           MpegBitrateIndex(header)];
}
constexpr uint32_t MpegAudioSampleRate(uint32_t header) {
  return MpegAudioSampleRates[MpegVersionId(header) * 4 + MpegSampleRateIndex(header)];
}
constexpr uint16_t MpegAudioChannelCount(uint32_t header) {
  return MpegAudioChannels[MpegChannelMode(header)];
}

// Bytes per frame for every 1/8 of its samples, the factor of the frame
// length: 48 for Layer I (384 samples), 72 for Layer III at the lower
// sampling frequencies (576 samples), 144 otherwise (1152 samples).
constexpr uint32_t MpegAudioLengthCoefficient(uint32_t header) {
  if (MpegLayer(header) == kMpegLayer1) return 48;
  if (MpegLayer(header) == kMpegLayer3 && MpegVersionId(header) != kMpegVersion1) return 72;
  return 144;
}

// The frame length in bytes: floor(coefficient * 1000 * kbps / rate) plus
// the padding slot, where the coefficient is 48 for Layer I, 72 for Layer III
// at the lower sampling frequencies and 144 otherwise, and the slot is 4
// bytes for Layer I and 1 otherwise. A header without a sample rate gives 0.
uint32_t FrameLength(uint32_t header);

// True when the first three bytes at p are an acceptable header: the sync
// complete, and the version, layer, bit-rate index (neither free format nor
// 15) and sample-rate index valid. The fourth byte is not examined.
inline bool IsMpegAudioHeader(const uint8_t* p) {
  if (p[0] != 0xFF) return false;
  if ((p[1] & 0xE0) != 0xE0) return false;  // rest of the sync
  if ((p[1] & 0x18) == 0x08) return false;  // reserved version
  if ((p[1] & 0x06) == 0x00) return false;  // reserved layer
  uint8_t bitrate = p[2] & 0xF0;
  if (bitrate == 0x00 || bitrate == 0xF0) return false;  // free format, invalid
  if ((p[2] & 0x0C) == 0x0C) return false;               // reserved sample rate
  return true;
}

// True when two headers belong to one stream: the same version, layer and
// sample rate (the bit rate, padding and mode may change from frame to
// frame).
constexpr bool SameMpegAudioStream(uint32_t a, uint32_t b) {
  constexpr uint32_t kStreamFields = 0x001E0C00;  // version, layer, sample-rate index
  return (a & kStreamFields) == (b & kStreamFields);
}

// The offset of the first acceptable header among length bytes, or -1. A
// header is acceptable when its sync is complete and its version, layer,
// bit-rate index (neither free format nor 15) and sample-rate index are
// valid; the fourth byte is not examined but must lie inside the area. On
// success *frameLength (when not null) receives FrameLength of that header.
int64_t FindSync(const uint8_t* bytes, size_t length, uint32_t* frameLength);

// "MPEG-1 layer 3" and the like: the version name and the layer name.
constexpr const char16_t* MpegAudioCodecName(uint32_t header) {
  return MpegAudioCodecNames[MpegVersionId(header) * 4 + MpegLayer(header)];
}

// The audio format block of a header: its channels, its sample rate and 16
// bits per sample; every other field 0.
WaveFormat MpegAudioWaveFormat(uint32_t header);

// Stores what a frame header tells of its stream: the codec name (property
// 13), the bit rate in bit/s (property 18) and the audio format block
// (property 10).
void StoreMpegAudioStream(PropertyStore* store, uint32_t header);

}  // namespace klarvo

#endif
