#include "api/container_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/public_numbers.h"

namespace klarvo {
namespace {

TEST(GetExtensionTest, LastComponentAfterTheLastPeriod) {
  struct Case {
    const char16_t* path;
    bool found;
    const char16_t* extension;
  } cases[] = {
      {u"/media/clip.MP4", true, u"MP4"}, {u"a.b.mp3", true, u"mp3"},
      {u"clips.v2/movie", false, u""},    {u"C:\\clips.v2\\movie", false, u""},
      {u"/media/name.", true, u""},       {u"noextension", false, u""},
      {u"/dir/.hidden", true, u"hidden"},
  };
  for (const Case& c : cases) {
    char16_t extension[256] = {u'?', 0};
    EXPECT_EQ(GetExtension(c.path, extension), c.found);
    if (c.found) {
      EXPECT_EQ(std::u16string(extension), c.extension);
    }
  }
}

TEST(ContainerTypeFromExtensionTest, TableAndCase) {
  struct Case {
    const char16_t* extension;
    int32_t type;
    int32_t subtype;  // -1: left unchanged
  } cases[] = {
      {u"mp4", 264, 200},   {u"MP4", 264, 200}, {u"3g2", 264, 201}, {u"h264", 264, 203},
      {u"26l", 264, 203},   {u"aac", 4, 300},   {u"amr", 4, 301},   {u"avi", 256, -1},
      {u"mp2", 257, -1},    {u"M2TS", 257, -1}, {u"asf", 258, -1},  {u"wma", 3, -1},
      {u"aifc", 6, 600},    {u"au", 6, 601},    {u"mp3", 2, -1},    {u"wav", 1, -1},
      {u"DVR-MS", 262, -1}, {u"rmvb", 265, -1}, {u"ra", 5, -1},     {u"gif", 260, -1},
      {u"mkv", 270, -1},    {u"flv", 1024, -1}, {u"ogm", 269, -1},  {u"xyz", 0, -1},
      {u"", 0, -1},         {u"adts", 4, 300},  {u"awb", 4, 301},   {u"AC3", 4, 303},
      {u"eac3", 4, 304},
  };
  for (const Case& c : cases) {
    int32_t subtype = -1;
    EXPECT_EQ(ContainerTypeFromExtension(c.extension, &subtype), c.type)
        << std::string(c.extension, c.extension + std::char_traits<char16_t>::length(c.extension));
    EXPECT_EQ(subtype, c.subtype);
  }
  EXPECT_EQ(ContainerTypeFromExtension(u"m4a", nullptr), 264);
}

// Every routed row of the table is found by its extension in either case,
// the first routed row winning where an extension appears twice; longer or
// non-ASCII extensions match nothing.
TEST(ContainerTypeFromExtensionTest, EveryRoutedRowOfTheTable) {
  for (const numbers::ExtensionRow& row : numbers::kExtensions) {
    if (!row.routed) continue;
    const numbers::ExtensionRow* first = nullptr;
    for (const numbers::ExtensionRow& other : numbers::kExtensions) {
      if (other.routed && std::string(other.extension) == row.extension) {
        first = &other;
        break;
      }
    }
    std::u16string lower(row.extension, row.extension + std::strlen(row.extension));
    std::u16string upper = lower;
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    for (const std::u16string& name : {lower, upper}) {
      int32_t subtype = -1;
      EXPECT_EQ(ContainerTypeFromExtension(name.c_str(), &subtype), first->type) << row.extension;
      EXPECT_EQ(subtype, first->subtype == KVO_SUBTYPE_NONE ? -1 : first->subtype) << row.extension;
    }
  }
  EXPECT_EQ(ContainerTypeFromExtension(u"mp4mp4mp4", nullptr), 0);
  EXPECT_EQ(ContainerTypeFromExtension(u"m\u00F64", nullptr), 0);
}

}  // namespace
}  // namespace klarvo
