#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path.h"

namespace klarvo::platform {
namespace {

TEST(TextTest, Windows1252ToUtf16) {
  const char text[] =
      "\x80\x81\x9F\xA0\xFF"
      "A";
  EXPECT_EQ(AnsiToUtf16(text, sizeof text - 1), u"\u20AC\u0081\u0178\u00A0\u00FFA");
  char16_t out[4];
  EXPECT_EQ(AnsiToUtf16("abcdef", 6, out, 4), 3u);
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_EQ(AnsiToUtf16("ab\0cd", 5), u"ab");
}

TEST(TextTest, Utf16PathsToUtf8) {
  std::string out;
  ASSERT_TRUE(Utf16ToUtf8(u"caf\u00E9/\U0001F3B5.mp3", &out));
  EXPECT_EQ(out, "caf\xC3\xA9/\xF0\x9F\x8E\xB5.mp3");
  const char16_t lone_high[] = {u'a', 0xD83C, u'b', 0};
  const char16_t lone_low[] = {0xDF75, 0};
  EXPECT_FALSE(Utf16ToUtf8(lone_high, &out));
  EXPECT_FALSE(Utf16ToUtf8(lone_low, &out));
}

// The fixed-buffer form refuses what does not fit, so a caller can fall
// back to a string: ASCII needs its bytes and the NUL, and past the first
// other unit room is kept for the longest sequence and the NUL.
TEST(TextTest, Utf16ToUtf8IntoABufferKeepsRoomForTheNul) {
  const std::u16string long_path(2000, u'a');
  struct Case {
    const char16_t* text;
    size_t capacity;
    bool fits;
    const char* expected;
  } cases[] = {
      {u"caf\u00E9/\U0001F3B5", 64, true, "caf\xC3\xA9/\xF0\x9F\x8E\xB5"},
      {u"", 1, true, ""},
      {u"", 0, false, nullptr},
      {u"abc", 4, true, "abc"},
      {u"abc", 3, false, nullptr},
      {u"ab\u00E9", 7, true, "ab\xC3\xA9"},  // two bytes, then room for four and the NUL
      {u"ab\u00E9", 6, false, nullptr},
      {long_path.c_str(), 1024, false, nullptr},
  };
  for (const Case& c : cases) {
    char out[64];
    std::vector<char> big(c.capacity + 1);
    size_t length = 0;
    char* into = c.capacity <= sizeof out ? out : big.data();
    ASSERT_EQ(Utf16ToUtf8(c.text, into, c.capacity, &length), c.fits) << c.capacity;
    if (c.fits) {
      EXPECT_EQ(std::string(into, length), c.expected);
      EXPECT_EQ(into[length], 0);
    }
  }
}

TEST(TextTest, Utf8ToUtf16ReplacesEachMalformedLeadByte) {
  auto convert = [](const std::string& bytes) {
    return Utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_EQ(convert("Gr\xC3\xBC\xC3\x9F"
                    "e \xF0\x9F\x8E\xB5"),
            u"Gr\u00FC\u00DFe \U0001F3B5");
  EXPECT_EQ(convert(std::string("ab\0cd", 5)), u"ab");
  // A stray continuation byte, an overlong NUL, an encoded surrogate, a
  // code point past U+10FFFF and a sequence cut by the end.
  EXPECT_EQ(convert("\x80x"), u"\uFFFDx");
  EXPECT_EQ(convert("\xC0\x80"), u"\uFFFD\uFFFD");
  EXPECT_EQ(convert("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(convert("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(convert("a\xE2\x82"), u"a\uFFFD\uFFFD");
}

TEST(PathTest, ExtensionIsBoundedAndTakenFromTheLastComponent) {
  char16_t ext[kMaxExtension];
  SplitExtension(u"clips.v2/movie", ext);
  EXPECT_EQ(std::u16string(ext), u"");
  SplitExtension(u"C:\\a.b\\song.x.MP3", ext);
  EXPECT_EQ(std::u16string(ext), u".MP3");
  std::u16string long_path = u"/x/name." + std::u16string(1000, u'e');
  SplitExtension(long_path.c_str(), ext);
  EXPECT_EQ(std::u16string(ext).size(), kMaxExtension - 1);
  EXPECT_TRUE(EqualsIgnoringAsciiCase(u"Mp4", u"mP4"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(u"mp4", u"mp"));
}

}  // namespace
}  // namespace klarvo::platform
