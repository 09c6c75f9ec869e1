#include "model/codec_names.h"

#include <gtest/gtest.h>

#include <string>

#include "model/numeric.h"

namespace klarvo {
namespace {

TEST(CodecNamesTest, FormatTagNames) {
  EXPECT_EQ(std::u16string(FormatTagName(0x0055)), u"MPEG-1 Layer-3");
  EXPECT_EQ(std::u16string(FormatTagName(0x10055)), u"MPEG-1 Layer-3");
  EXPECT_EQ(std::u16string(FormatTagName(0)), u"PCM");
  EXPECT_EQ(std::u16string(FormatTagName(0x2004)), u"Real Audio");
  EXPECT_EQ(std::u16string(FormatTagName(0x0162)), u"Windows Media Audio 9 Professional");
  ASSERT_NE(FormatTagName(0x2001), nullptr);
  EXPECT_EQ(std::u16string(FormatTagName(0x2001)), u"");
  EXPECT_EQ(std::u16string(FormatTagName(0xFFFF)), u"");
}

TEST(CodecNamesTest, FourccToText) {
  char16_t buffer[kFourccTextSize];
  const uint8_t divx[4] = {0x64, 0x69, 0x76, 0x78};
  const uint8_t cut[4] = {0x4D, 0x50, 0x00, 0x34};
  const uint8_t zero[4] = {0, 0, 0, 0};
  const uint8_t high[4] = {'a', 0x80, 0xE9, ' '};
  EXPECT_EQ(std::u16string(FourccToText(divx, buffer)), u"divx");
  EXPECT_EQ(std::u16string(FourccToText(cut, buffer)), u"MP");
  EXPECT_EQ(std::u16string(FourccToText(zero, buffer)), u"");
  EXPECT_EQ(std::u16string(FourccToText(high, buffer)), u"a\u20AC\u00E9 ");
  EXPECT_EQ(std::u16string(FourccToText(0x6D703461u, buffer)), u"mp4a");
}

TEST(NumericTest, DoubleConversionsAreDefinedEverywhere) {
  EXPECT_EQ(DoubleToInt64(1e300), 0);
  EXPECT_EQ(DoubleToInt64(-9223372036854775808.0), 0);
  EXPECT_EQ(DoubleToInt64(std::nan("")), 0);
  EXPECT_EQ(DoubleToInt64(-2.9), -2);
  EXPECT_EQ(DoubleToUInt32(4294967296.0 + 5), 5u);
  EXPECT_EQ(DoubleToInt32(-1.5), -1);
  EXPECT_EQ(DoubleToUInt32(-1.0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace klarvo
