// The Content Description and Extended Content Description objects.
#include <gtest/gtest.h>

#include "parsers/asf/asf_fixtures.h"

namespace klarvo::test {
namespace {

using namespace asf_fixture;

std::unique_ptr<PropertyStore> ParseWithTags(const Body& tags) {
  return Parse(File([&](ByteWriter& w) {
    FileProperties(w, 131000000, 3100, 0);
    tags(w);
    AudioStream(w, {});
  }));
}

TEST(AsfTagsTest, ContentDescriptionGivesTitleAndAuthor) {
  auto parser = ParseWithTags([](ByteWriter& w) {
    ContentDescription(w, {
                              Utf16Bytes(u"Intro", true),  // 12 bytes, its own terminator
                              Utf16Bytes(u"Jo Writer", false),
                              Utf16Bytes(u"(c) nobody", true),
                              Utf16Bytes(u"A description", true),
                              Utf16Bytes(u"G", true),
                          });
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_TITLE), u"Intro");
  EXPECT_EQ(GetString(*parser, KVO_PROP_AUTHOR), u"Jo Writer");
  // Copyright, description and rating produce nothing; the stream after the
  // object is still found.
  EXPECT_EQ(GetString(*parser, KVO_PROP_GENRE), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_ALBUM), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_AUDIO_CODEC_NAME), u"Windows Media Audio");
}

TEST(AsfTagsTest, ContentDescriptionTextEdges) {
  // A title of five bytes is two units; its fifth byte is left unread, and
  // so is the author's single byte: the object's texts are four bytes in
  // all, and the walk goes on after them.
  auto parser = ParseWithTags([&](ByteWriter& w) {
    w.ObjectLE(kGuidContentDescriptionObject, [&](ByteWriter& o) {
      o.U16LE(5).U16LE(1).U16LE(0).U16LE(0).U16LE(0);
      o.Utf16LE(u"Ab");
    });
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_TITLE), u"Ab");
  // An author of one byte holds no unit: stored, empty.
  EXPECT_EQ(GetString(*parser, KVO_PROP_AUTHOR), u"");

  // A text with an embedded terminator is stored up to it.
  auto cut = ParseWithTags([](ByteWriter& w) {
    ByteWriter title;
    title.Utf16LE(u"Left").U16LE(0).Utf16LE(u"Right");
    ContentDescription(w, {title.Take(), {}, {}, {}, {}});
  });
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(GetString(*cut, KVO_PROP_TITLE), u"Left");
  EXPECT_EQ(GetString(*cut, KVO_PROP_AUTHOR), u"");
}

TEST(AsfTagsTest, ExtendedContentDescriptionGenreAndAlbum) {
  auto parser = ParseWithTags([](ByteWriter& w) {
    ExtendedContentDescription(
        w, {
               {u"WM/Year", 0, Utf16Bytes(u"2024", true)},
               {u"wm/genre", 0, Utf16Bytes(u"Ambient", true)},
               {u"WM/TrackNumber", 3, {7, 0, 0, 0}},
               {u"WM/ALBUMTITLE", 0, Utf16Bytes(u"First Album", true)},
               {u"WM/AlbumTitle", 0, Utf16Bytes(u"Second Album", true)},  // a later one wins
           });
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_GENRE), u"Ambient");
  EXPECT_EQ(GetString(*parser, KVO_PROP_ALBUM), u"Second Album");
  EXPECT_EQ(GetString(*parser, KVO_PROP_TITLE), std::nullopt);
}

TEST(AsfTagsTest, AGenreThatIsNotTextIsSkipped) {
  auto parser = ParseWithTags([](ByteWriter& w) {
    ExtendedContentDescription(w, {
                                      {u"WM/Genre", 3, {0x41, 0, 0x42, 0}},
                                      {u"WM/GenreID", 0, Utf16Bytes(u"Not it", true)},
                                      {u"WM/AlbumTitle", 0, Utf16Bytes(u"Kept", true)},
                                  });
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_GENRE), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_ALBUM), u"Kept");
}

TEST(AsfTagsTest, DescriptorNamesEndAtTheirTerminatorOrTheirLength) {
  // Each descriptor's name as stored, and a text value.
  auto descriptor = [](ByteWriter& o, const std::vector<uint8_t>& name, const char16_t* value) {
    auto text = Utf16Bytes(value, true);
    o.U16LE(static_cast<uint16_t>(name.size())).Bytes(name);
    o.U16LE(0).U16LE(static_cast<uint16_t>(text.size())).Bytes(text);
  };
  ByteWriter w;
  Header(w, [&](ByteWriter& h) {
    AudioStream(h, {});
    h.ObjectLE(kGuidExtendedContentDescriptionObject, [&](ByteWriter& o) {
      o.U16LE(4);
      // No terminator: the name is all its units.
      descriptor(o, Utf16Bytes(u"WM/Genre", false), u"Jazz");
      // Units after the terminator are not part of the name.
      descriptor(o, Utf16Bytes(std::u16string(u"WM/Year\0junk", 12), false), u"1999");
      // A name longer than one read of text, beginning like an attribute.
      descriptor(o, Utf16Bytes(u"WM/AlbumTitle" + std::u16string(150, u'x'), true), u"Not it");
      descriptor(o, Utf16Bytes(u"WM/Composer", true), u"Writer");
    });
  });
  auto parser = Parse(w.Take());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_GENRE), u"Jazz");
  EXPECT_EQ(GetString(*parser, KVO_PROP_DATE), u"1999");
  EXPECT_EQ(GetString(*parser, KVO_PROP_ALBUM), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_COMPOSER), u"Writer");
}

TEST(AsfTagsTest, TruncatedDescriptorsEndWithTheData) {
  // 65,535 descriptors declared, one present, and the file ends inside
  // the next one's name.
  ByteWriter w;
  Header(w, [](ByteWriter& h) {
    AudioStream(h, {});
    h.ObjectLE(kGuidExtendedContentDescriptionObject, [](ByteWriter& o) {
      o.U16LE(0xFFFF);
      auto name = Utf16Bytes(u"WM/Genre", true);
      auto value = Utf16Bytes(u"Jazz", true);
      o.U16LE(static_cast<uint16_t>(name.size())).Bytes(name);
      o.U16LE(0).U16LE(static_cast<uint16_t>(value.size())).Bytes(value);
      o.U16LE(0xFFFE).Utf16LE(u"WM/Al");
    });
  });
  auto parser = Parse(w.Take());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_GENRE), u"Jazz");
  EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_WMA);
}

}  // namespace
TEST(AsfTagsTest, ExtendedAttributesAndTheOtherContentTexts) {
  ByteWriter dword;
  dword.U32LE(7);
  auto parser = ParseWithTags([&](ByteWriter& w) {
    ContentDescription(w, {Utf16Bytes(u"T", true),
                           Utf16Bytes(u"A", true),
                           Utf16Bytes(u"(c) Someone", true),
                           Utf16Bytes(u"A comment", true),
                           {}});
    ExtendedContentDescription(w, {
                                      {u"WM/TrackNumber", 3, dword.Take()},
                                      {u"WM/Year", 0, Utf16Bytes(u"2019", true)},
                                      {u"wm/albumartist", 0, Utf16Bytes(u"Band", true)},
                                      {u"WM/Composer", 0, Utf16Bytes(u"Writer", true)},
                                      {u"WM/EncodingSettings", 0, Utf16Bytes(u"Enc", true)},
                                      {u"WM/PartOfSet", 0, Utf16Bytes(u"1/2", true)},
                                      {u"WM/Picture", 1, {1, 2, 3, 4}},
                                  });
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_COPYRIGHT), u"(c) Someone");
  EXPECT_EQ(GetString(*parser, KVO_PROP_COMMENT), u"A comment");
  EXPECT_EQ(GetString(*parser, KVO_PROP_TRACK), u"7");  // a DWORD as its decimal text
  EXPECT_EQ(GetString(*parser, KVO_PROP_DATE), u"2019");
  EXPECT_EQ(GetString(*parser, KVO_PROP_ALBUM_ARTIST), u"Band");
  EXPECT_EQ(GetString(*parser, KVO_PROP_COMPOSER), u"Writer");
  EXPECT_EQ(GetString(*parser, KVO_PROP_ENCODER), u"Enc");
  EXPECT_EQ(GetString(*parser, KVO_PROP_DISC), u"1/2");
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_COVER_ART), 1);

  // Empty copyright and description set nothing; a number where text is
  // expected is skipped.
  parser = ParseWithTags([&](ByteWriter& w) {
    ContentDescription(w, {Utf16Bytes(u"T", true), {}, {}, {}, {}});
    ExtendedContentDescription(w, {{u"WM/Year", 3, {0xE3, 0x07, 0, 0}}});
  });
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, KVO_PROP_COPYRIGHT), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_COMMENT), std::nullopt);
  EXPECT_EQ(GetString(*parser, KVO_PROP_DATE), std::nullopt);
  EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_COVER_ART), std::nullopt);
}

}  // namespace klarvo::test
