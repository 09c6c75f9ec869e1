#include "parsers/raw_video/raw_video_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "klarvo/klarvo.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::GetDouble;
using test::GetI32;
using test::GetString;
using test::GetU16;
using test::GetU32;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Raw streams from x264, x265 and openh264 (tests/data/raw_video/make.sh),
// each with ffprobe's size and rate (a rate only where the stream carries
// timing).
TEST(RawVideoParserTest, RealStreams) {
  struct RawFile {
    const char* name;
    uint32_t subtype;
    const char16_t* codec;
    const char16_t* codec_id;
    uint16_t width;
    uint16_t height;
    std::optional<double> rate;
  };
  const RawFile files[] = {
      {"ff_x264.264", 203, u"H.264 High", u"avc1.64000B", 128, 96, 25.0},
      {"ff_x264_cropped.264", 203, u"H.264 High", u"avc1.64000B", 100, 76, 30000.0 / 1001},
      {"gst_openh264.h264", 203, u"H.264 Baseline", u"avc1.42D00B", 128, 96, std::nullopt},
      {"ff_x265.265", 204, u"H.265 Main", u"hvc1.1.6.L30.90", 128, 96, 25.0},
      {"gst_x265.hevc", 204, u"H.265 Main", u"hvc1.1.6.L30.90", 128, 96, 25.0},
  };
  for (const RawFile& f : files) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes = ReadFile(test::TestDataPath(std::string("raw_video/") + f.name));
    ASSERT_FALSE(bytes.empty());
    // Recognised by content whatever the extension says.
    for (int32_t hint : {0, int32_t{KVO_SUBTYPE_ISO_H264}, int32_t{KVO_SUBTYPE_ISO_H265}}) {
      auto store = test::ParseWith<RawVideoParser>(bytes, hint);
      ASSERT_NE(store, nullptr);
      EXPECT_EQ(GetU32(*store, prop::kContainerType), 264u);
      EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), f.subtype);
      EXPECT_EQ(GetString(*store, prop::kVideoCodecName), f.codec);
      EXPECT_EQ(GetString(*store, KVO_PROP_VIDEO_CODEC_ID), f.codec_id);
      EXPECT_EQ(GetU16(*store, prop::kPictureWidth), f.width);
      EXPECT_EQ(GetU16(*store, prop::kPictureHeight), f.height);
      EXPECT_EQ(GetDouble(*store, prop::kFrameRate), f.rate);
      EXPECT_EQ(GetI32(*store, prop::kHasVideo), 1);
      EXPECT_EQ(GetI32(*store, prop::kHasAudio), 0);
    }
  }
}

TEST(RawVideoParserTest, TheParameterSetCountsWhereverTheFirstBytesLookedAtEnd) {
  // The parser looks at the first 4 KiB before the whole search block: a
  // delimiter and filler data put the stream's parameter set wholly past
  // that end, across it, and just before it.
  const std::vector<uint8_t> stream = ReadFile(test::TestDataPath("raw_video/ff_x264.264"));
  ASSERT_GT(stream.size(), 100u);
  for (size_t sps_at : {size_t{5000}, size_t{4090}, size_t{4000}}) {
    SCOPED_TRACE(sps_at);
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x0C};
    bytes.resize(sps_at - 1, 0xFF);
    bytes.push_back(0x80);  // the filler's trailing bits
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    auto store = test::ParseWith<RawVideoParser>(bytes, 0);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetString(*store, KVO_PROP_VIDEO_CODEC_ID), u"avc1.64000B");
    EXPECT_EQ(GetU16(*store, prop::kPictureWidth), 128);
    EXPECT_EQ(GetU16(*store, prop::kPictureHeight), 96);
    EXPECT_EQ(GetDouble(*store, prop::kFrameRate), 25.0);
  }
}

TEST(RawVideoParserTest, OpensByPathWithItsExtensions) {
  KvoHandle handle =
      KVO_OpenFile(test::ToUtf16(test::TestDataPath("raw_video/gst_x265.hevc")).c_str());
  ASSERT_NE(handle, nullptr);
  KvoFileInfo info = {};
  EXPECT_EQ(KVO_GetFileInfo(handle, &info), 0);
  EXPECT_EQ(info.containerType, 264u);
  EXPECT_EQ(info.containerSubtype, 204u);

  KVO_Close(handle);
}

TEST(RawVideoParserTest, RefusesWhatIsNotAStream) {
  std::vector<uint8_t> bytes = ReadFile(test::TestDataPath("raw_video/ff_x264.264"));
  ASSERT_GT(bytes.size(), 100u);
  // A start code with a forbidden bit, data before the start code, and a
  // stream cut before its parameter set is whole.
  std::vector<uint8_t> forbidden = bytes;
  forbidden[4] |= 0x80;
  std::vector<uint8_t> late(bytes);
  late.insert(late.begin(), {0x12, 0x34});
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 10);
  for (const auto& b : {forbidden, late, cut, std::vector<uint8_t>{0, 0, 0, 1}}) {
    EXPECT_EQ(test::ParseWith<RawVideoParser>(b, 0), nullptr);
  }
}

}  // namespace
}  // namespace klarvo
