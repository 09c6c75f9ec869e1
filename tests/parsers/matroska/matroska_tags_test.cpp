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

TEST(MatroskaTagsTest, TagsAndInfoReadAsAStreamGiveTheSameValues) {
  // Each layout is parsed as written, its Tags and Info small enough to be
  // loaded whole, and once more behind a Void child that makes them too
  // large for that, so that they are read as a stream: every value agrees.
  using Body = EbmlWriter::Body;
  const std::string kLong(70000, 'L');
  const std::string kLongUtf8 = [] {
    std::string text;
    while (text.size() < 70000) text += "\xC3\xA9t\xC3\xA9 ";
    return text;
  }();
  const std::string kNulAfter300 = std::string(300, 'a') + std::string(1, '\0') + "hidden";
  const std::string kNulPadded = std::string("TITLE") + std::string(40, '\0');
  struct Case {
    const char* name;
    Body tags;
    Body info;
  };
  const Case kCases[] = {
      {"one level, long and short values",
       [&](EbmlWriter& t) {
         TagElement(t, 0,
                    {{"TITLE", kLong},
                     {"ARTIST", "Band"},
                     {"COMMENT", kLongUtf8},
                     {"GENRE", ""},
                     {"GENRE", "Jazz"},
                     {"ALBUM", kNulAfter300},
                     {"PART_NUMBER", kLong},
                     {"TOTAL_PARTS", "12"},
                     {"TITLE", "second"}});
       },
       nullptr},
      {"item and collection levels",
       [&](EbmlWriter& t) {
         TagElement(t, 50, {{"TITLE", "Album"}, {"ARTIST", kLong}, {"TOTAL_PARTS", kLong}});
         TagElement(t, 30, {{"TITLE", "Song"}, {"PART_NUMBER", "3"}, {"DATE_RECORDED", "2019"}});
         TagElement(t, 30, {{"GENRE", "Noise"}}, 1001);
       },
       nullptr},
      {"targets after the tags, names odd, fields out of order",
       [&](EbmlWriter& t) {
         t.Master(kIdTag, [&](EbmlWriter& g) {
           g.Master(kIdSimpleTag, [&](EbmlWriter& s) {
             s.String(kIdTagString, "first").String(kIdTagString, kLong);
             s.String(kIdTagName, kNulPadded);
           });
           SimpleTag(g, std::string(40, 'C'), "name too long");
           SimpleTag(g, "COMPOSER" + std::string(1, '\0') + std::string(40, 'x'), "cut name");
           g.Master(kIdTargets, [](EbmlWriter& r) { r.Uint(kIdTargetTypeValue, 30); });
         });
         t.Id(kIdVoid).Size(3).Zeros(3);
         TagElement(t, 0, {{"DISC", "1/2"}, {"COPYRIGHT", kLong}});
       },
       nullptr},
      {"more tags than are set aside",
       [&](EbmlWriter& t) {
         t.Master(kIdTag, [&](EbmlWriter& g) {
           for (int i = 0; i < 40; ++i) SimpleTag(g, "X", "y");
           SimpleTag(g, "ENCODER", kLong);
           SimpleTag(g, "DATE", "2001");
           g.Master(kIdTargets, [](EbmlWriter& r) { r.Uint(kIdTargetTypeValue, 20); });
         });
       },
       nullptr},
      {"the info's texts and numbers",
       [&](EbmlWriter& t) {
         TagElement(t, 0, {{"GENRE", "Pop"}});
       },
       [&](EbmlWriter& i) {
         i.Uint(kIdTimestampScale, 500000).Float(kIdDuration, 1234.5);
         i.String(kIdTitle, "first title").String(kIdTitle, kLong);
         i.String(kIdMuxingApp, kLongUtf8).String(kIdWritingApp, "");
         i.Int(kIdDateUtc, int64_t{636527167} * 1000000000);
         i.Id(kIdDuration).Size(9).Zeros(9);  // not a float: passed over
       }},
  };
  const PropertyId kIds[] = {prop::kTitle,    prop::kAuthor,  prop::kAlbum,       prop::kGenre,
                             prop::kTrack,    prop::kDisc,    prop::kDate,        prop::kComment,
                             prop::kComposer, prop::kEncoder, prop::kAlbumArtist, prop::kCopyright,
                             prop::kDuration};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto pad = [](EbmlWriter& w) {
      w.Id(kIdVoid).Size(MatroskaParser::kMaxLoadedBytes).Zeros(MatroskaParser::kMaxLoadedBytes);
    };
    auto loaded = ParseTags(c.tags, c.info);
    auto streamed = ParseTags(
        [&](EbmlWriter& t) {
          pad(t);
          c.tags(t);
        },
        c.info ? Body([&](EbmlWriter& i) {
          pad(i);
          c.info(i);
        })
               : Body());
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(streamed);
    for (PropertyId id : kIds) {
      SCOPED_TRACE(id);
      EXPECT_EQ(GetString(*streamed, id), GetString(*loaded, id));
      EXPECT_EQ(GetU32(*streamed, id), GetU32(*loaded, id));
    }
  }
  // What the layouts come to, as loaded and as streamed alike.
  auto store = ParseTags(kCases[0].tags);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), std::u16string(matroska::kMaxTagValueBytes, u'L'));
  EXPECT_EQ(GetString(*store, prop::kGenre), u"Jazz");
  EXPECT_EQ(GetString(*store, prop::kAlbum), std::u16string(300, u'a'));
  store = ParseTags(kCases[2].tags);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), std::u16string(matroska::kMaxTagValueBytes, u'L'));
  EXPECT_EQ(GetString(*store, prop::kComposer), u"cut name");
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
