#include "model/tag_text.h"

#include <gtest/gtest.h>

#include <string>

#include "model/codec_names.h"

namespace klarvo {
namespace {

std::u16string Decode(const std::string& bytes) {
  return DecodeLegacyText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(TagTextTest, Utf8WhenWellFormedAndNotAscii) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"ascii stays as it is", "Title", u"Title"},
      {"two-byte UTF-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       u"Grüße"},
      {"four-byte UTF-8", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"Windows-1252 is not UTF-8", "Caf\xE9", u"Café"},
      {"euro sign in the code page", "\x80 5", u"€ 5"},
      {"overlong form falls back", "\xC0\xAF", u"\u00C0\u00AF"},
      {"surrogate falls back", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"cut sequence falls back", "ab\xC3", u"ab\u00C3"},
      {"ends at the NUL", std::string("A\0B", 3), u"A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.text) << c.name;
}

TEST(TagTextTest, AdoptsOnlyAbsentTags) {
  PropertyStore from;
  from.SetString(prop::kTitle, u"Second");
  from.SetString(prop::kTrack, u"4");
  from.SetInt32(prop::kHasCoverArt, 1);
  from.SetUInt32(prop::kDuration, 5);  // not a tag
  PropertyStore to;
  to.SetString(prop::kTitle, u"First");
  AdoptAbsentTags(from, &to);
  EXPECT_EQ(std::u16string(to.Lookup(prop::kTitle)->Text()), u"First");
  EXPECT_EQ(std::u16string(to.Lookup(prop::kTrack)->Text()), u"4");
  EXPECT_EQ(to.Lookup(prop::kHasCoverArt)->payload.i32, 1);
  EXPECT_EQ(to.Lookup(prop::kDuration), nullptr);
}

TEST(CodecIdTest, StoredCodesAsText) {
  const uint8_t printable[4] = {'W', 'M', 'V', '2'};
  const uint8_t zero[4] = {0, 0, 0, 0};
  const uint8_t mixed[4] = {'d', 'v', 0xFF, 1};
  EXPECT_EQ(FourccCodecId(printable), u"WMV2");
  EXPECT_EQ(FourccCodecId(zero), u"0x00000000");
  EXPECT_EQ(FourccCodecId(mixed), u"0x6476FF01");
  EXPECT_EQ(FourccCodecId(0x736F7774u), u"sowt");
  EXPECT_EQ(FormatTagCodecId(0x161), u"0x0161");
  EXPECT_EQ(FormatTagCodecId(0xFFFE), u"0xFFFE");
  EXPECT_EQ(FormatTagCodecId(1), u"0x0001");
}

}  // namespace
}  // namespace klarvo
