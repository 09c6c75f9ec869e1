// Matroska tags at the file level, the Info's title, dates and writing
// application, and attached pictures.
#include <gtest/gtest.h>

#include "model/property_ids.h"
#include "parsers/matroska/matroska_fixtures.h"
#include "parsers/matroska/matroska_parser.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

std::unique_ptr<PropertyStore> ParseTags(const EbmlWriter::Body& tags,
                                         const EbmlWriter::Body& info = nullptr) {
  return ParseWith<MatroskaParser>(MatroskaFile([&](EbmlWriter& s) {
    if (info) s.Master(kIdInfo, info);
    PlainTracks(s);
    s.Master(kIdTags, tags);
  }));
}

TEST(MatroskaTagsTest, OneLevelDescribesTheFileItself) {
  // As ffmpeg writes them: every tag in one Tag without Targets.
  auto store = ParseTags([](EbmlWriter& t) {
    TagElement(t, 0,
               {{"TITLE", "Song"},
                {"ARTIST", "Band"},
                {"ALBUM", "Record"},
                {"GENRE", "Jazz"},
                {"PART_NUMBER", "3/12"},
                {"DISC", "1/2"},
                {"DATE", "2019-05-01"},
                {"COMMENT", "Nice"},
                {"ALBUM_ARTIST", "Various"},
                {"COMPOSER", "Writer"},
                {"COPYRIGHT", "(c) Someone"},
                {"ENCODER", "Lavf"},
                {"TITLE", "Second title"},
                {"UNKNOWN_NAME", "ignored"}});
  });
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Song");
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"Band");
  EXPECT_EQ(GetString(*store, prop::kAlbum), u"Record");
  EXPECT_EQ(GetString(*store, prop::kGenre), u"Jazz");
  EXPECT_EQ(GetString(*store, prop::kTrack), u"3/12");
  EXPECT_EQ(GetString(*store, prop::kDisc), u"1/2");
  EXPECT_EQ(GetString(*store, prop::kDate), u"2019-05-01");
  EXPECT_EQ(GetString(*store, prop::kComment), u"Nice");
  EXPECT_EQ(GetString(*store, prop::kAlbumArtist), u"Various");
  EXPECT_EQ(GetString(*store, prop::kComposer), u"Writer");
  EXPECT_EQ(GetString(*store, prop::kCopyright), u"(c) Someone");
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"Lavf");
}

TEST(MatroskaTagsTest, TrackLevelTagsApartFromTheAlbum) {
  auto store = ParseTags([](EbmlWriter& t) {
    TagElement(t, 50,
               {{"TITLE", "The Album"},
                {"ARTIST", "The Band"},
                {"TOTAL_PARTS", "12"},
                {"DATE_RELEASED", "2020"}});
    TagElement(t, 30,
               {{"TITLE", "The Song"},
                {"ARTIST", "The Singer"},
                {"PART_NUMBER", "3"},
                {"DATE_RECORDED", "2019"}});
    // Tags of one track are not the file's.
    TagElement(t, 30, {{"TITLE", "Track title"}, {"GENRE", "Noise"}}, 1001);
  });
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"The Song");
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"The Singer");
  EXPECT_EQ(GetString(*store, prop::kAlbum), u"The Album");
  EXPECT_EQ(GetString(*store, prop::kAlbumArtist), u"The Band");
  EXPECT_EQ(GetString(*store, prop::kTrack), u"3/12");
  EXPECT_EQ(GetString(*store, prop::kDate), u"2020");  // released before recorded
  EXPECT_FALSE(GetString(*store, prop::kGenre));
}

TEST(MatroskaTagsTest, InfoGivesTitleDateAndWriterWhereTagsDoNot) {
  auto info = [](EbmlWriter& i) {
    i.String(kIdTitle, "Info title").String(kIdMuxingApp, "libebml").String(kIdWritingApp, "");
    // 2021-03-04T05:06:07 UTC.
    i.Int(kIdDateUtc, int64_t{636527167} * 1000000000 + 500);
  };
  auto store = ParseTags([](EbmlWriter& t) { TagElement(t, 0, {{"GENRE", "Pop"}}); }, info);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Info title");
  EXPECT_EQ(GetString(*store, prop::kDate), u"2021-03-04T05:06:07Z");
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"libebml");

  store = ParseTags(
      [](EbmlWriter& t) {
        TagElement(t, 0, {{"TITLE", "Tag title"}, {"DATE", "1999"}});
      },
      info);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Tag title");
  EXPECT_EQ(GetString(*store, prop::kDate), u"1999");
  // The WritingApp names the application before an ENCODER tag does.
  store = ParseTags(
      [](EbmlWriter& t) {
        TagElement(t, 0, {{"ENCODER", "Lavf"}});
      },
      [](EbmlWriter& i) { i.String(kIdWritingApp, "mkvmerge"); });
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"mkvmerge");

  // Dates before 2001 count backwards; the stored range ends in 1708 and
  // 2293.
  struct Case {
    int64_t nanoseconds;
    const char16_t* text;
  } dates[] = {
      {-1, u"2000-12-31T23:59:59Z"},
      {INT64_MIN, u"1708-09-22T00:12:43Z"},
      {INT64_MAX, u"2293-04-11T23:47:16Z"},
  };
  for (const Case& date : dates) {
    store =
        ParseTags([](EbmlWriter&) {}, [&](EbmlWriter& i) { i.Int(kIdDateUtc, date.nanoseconds); });
    ASSERT_TRUE(store);
    EXPECT_EQ(GetString(*store, prop::kDate), date.text);
  }
}

TEST(MatroskaTagsTest, TextsAreUtf8AndBounded) {
  std::string longValue(MatroskaParser::kMaxElementRead / 2, 'x');
  auto store = ParseTags([&](EbmlWriter& t) {
    TagElement(t, 0,
               {{"TITLE",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e"},
                {"COMMENT", longValue}});
  });
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Gr\u00FC\u00DFe");
  EXPECT_EQ(GetString(*store, prop::kComment)->size(), matroska::kMaxTagValueBytes);
}

TEST(MatroskaTagsTest, AnAttachedImageIsCoverArt) {
  auto withAttachment = [](const std::string& mediaType) {
    return ParseWith<MatroskaParser>(MatroskaFile([&](EbmlWriter& s) {
      PlainTracks(s);
      s.Master(kIdAttachments, [&](EbmlWriter& a) {
        a.Master(kIdAttachedFile, [&](EbmlWriter& f) {
          f.String(kIdFileName, "notes.txt").String(kIdFileMediaType, "text/plain");
          f.Binary(kIdFileData, std::vector<uint8_t>(100, 't'));
        });
        a.Master(kIdAttachedFile, [&](EbmlWriter& f) {
          f.String(kIdFileName, "cover").Binary(kIdFileData, std::vector<uint8_t>(70000, 'i'));
          f.String(kIdFileMediaType, mediaType);
        });
      });
    }));
  };
  auto store = withAttachment("image/jpeg");
  ASSERT_TRUE(store);
  EXPECT_EQ(GetI32(*store, prop::kHasCoverArt), 1);
  store = withAttachment("font/ttf");
  ASSERT_TRUE(store);
  EXPECT_FALSE(GetI32(*store, prop::kHasCoverArt));
}

}  // namespace
}  // namespace klarvo::test
