#include "parsers/mpeg_audio/mpeg_audio_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klarvo {
namespace {

TEST(MpegAudioFrameTest, FrameLengthFollowsLayerVersionAndPadding) {
  struct Case {
    uint32_t header;
    uint32_t length;
  } cases[] = {
      {0xFFFB9000, 417},  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
      {0xFFFB9200, 418},  // the same with padding
      {0xFFFDA400, 576},  // MPEG-1 Layer II, 192 kbit/s, 48000 Hz: 144000 * 192 / 48000
      {0xFFFF8400, 256},  // MPEG-1 Layer I, 256 kbit/s, 48000 Hz: 48000 * 256 / 48000
      {0xFFFF8600, 260},  // Layer I padding is a 4-byte slot
      {0xFFF38000, 208},  // MPEG-2 Layer III, 64 kbit/s, 22050 Hz: 72000 * 64 / 22050
      {0xFFE38400, 384},  // MPEG-2.5 Layer III, 64 kbit/s, 12000 Hz: 72000 * 64 / 12000
      {0xFFF58000, 417},  // MPEG-2 Layer II keeps the 144 coefficient: 144000 * 64 / 22050
      {0xFFFB9C00, 0},    // sample-rate index 3: no rate, no length
  };
  for (const Case& c : cases) EXPECT_EQ(FrameLength(c.header), c.length) << std::hex << c.header;
}

TEST(MpegAudioFrameTest, FindSyncReportsTheLowestAcceptableHeader) {
  struct Case {
    std::vector<uint8_t> bytes;
    int64_t offset;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 0},
      {{0xFF, 0xFF, 0xFB, 0x90, 0x00}, 1},        // a failed start re-tried as a new one
      {{0x00, 0xFF, 0xFB, 0x90}, -1},             // the fourth byte lies past the end
      {{0xFF, 0xFB, 0x00, 0x00, 0x00}, -1},       // free format
      {{0xFF, 0xFB, 0xF0, 0x00, 0x00}, -1},       // bit-rate index 15
      {{0xFF, 0xFB, 0x9C, 0x00, 0x00}, -1},       // sample-rate index 3
      {{0xFF, 0xEB, 0x90, 0x00, 0x00}, -1},       // reserved version
      {{0xFF, 0xF9, 0x90, 0x00, 0x00}, -1},       // reserved layer
      {{0xFF, 0xDB, 0x90, 0x00, 0x00}, -1},       // incomplete sync
      {{0x12, 0xFF, 0xE3, 0x88, 0xC4, 0x00}, 1},  // MPEG-2.5
  };
  for (const Case& c : cases) {
    uint32_t length = 12345;
    EXPECT_EQ(FindSync(c.bytes.data(), c.bytes.size(), &length), c.offset);
    if (c.offset >= 0) {
      EXPECT_NE(length, 12345u);
    }
  }
  EXPECT_EQ(FindSync(nullptr, 0, nullptr), -1);
}

TEST(MpegAudioFrameTest, TablesGiveNamesRatesAndChannels) {
  EXPECT_EQ(std::u16string(MpegAudioCodecName(0xFFFB9000)), u"MPEG-1 layer 3");
  EXPECT_EQ(std::u16string(MpegAudioCodecName(0xFFE38800)), u"MPEG-2.5 layer 3");
  EXPECT_EQ(MpegAudioKbps(0xFFE38800), 64u);  // MPEG-2.5 uses the lower-frequency rows
  EXPECT_EQ(MpegAudioSampleRate(0xFFF38000), 22050u);
  EXPECT_EQ(MpegAudioChannelCount(0xFFFB90C0), 1);
  WaveFormat format = MpegAudioWaveFormat(0xFFFD0400);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSec, 48000u);
  EXPECT_EQ(format.bitsPerSample, 16);
  EXPECT_EQ(format.formatTag, 0);
}

}  // namespace
}  // namespace klarvo
