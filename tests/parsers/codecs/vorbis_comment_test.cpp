// The Vorbis comment reader: which field names give which tag, totals
// joined to their numbers, the vendor string as the encoder, pictures, the
// first value of a name, values cut at their limit, and blocks cut short;
// read as a stream, in pieces of any size and passing over what it does
// not keep, it stores what the whole block gives.
#include "parsers/codecs/vorbis_comment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo::codecs {
namespace {

using test::GetI32;
using test::GetString;

std::vector<uint8_t> Block(const std::string& vendor, const std::vector<std::string>& fields) {
  test::ByteWriter w;
  w.U32LE(static_cast<uint32_t>(vendor.size())).Text(vendor);
  w.U32LE(static_cast<uint32_t>(fields.size()));
  for (const std::string& field : fields) w.U32LE(static_cast<uint32_t>(field.size())).Text(field);
  return w.Take();
}

std::unique_ptr<PropertyStore> Read(const std::vector<uint8_t>& block, bool* ok = nullptr) {
  auto store = std::make_unique<PropertyStore>();
  bool read = ReadVorbisComments(block.data(), block.size(), store.get());
  if (ok != nullptr) *ok = read;
  return store;
}

TEST(VorbisComment, FieldNamesGiveTheirTags) {
  auto store = Read(
      Block("Xiph.Org libVorbis I 20200704",
            {"title=Song", "ARTIST=Band", "Album=Record", "GENRE=Rock", "TRACKNUMBER=3",
             "TRACKTOTAL=12", "DISCNUMBER=1", "TOTALDISCS=2", "DATE=2019-05-01", "COMMENT=Nice",
             "ALBUMARTIST=Various", "COMPOSER=Someone", "COPYRIGHT=(c) Me", "UNKNOWN=ignored"}));
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Song");
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"Band");
  EXPECT_EQ(GetString(*store, prop::kAlbum), u"Record");
  EXPECT_EQ(GetString(*store, prop::kGenre), u"Rock");
  EXPECT_EQ(GetString(*store, prop::kTrack), u"3/12");
  EXPECT_EQ(GetString(*store, prop::kDisc), u"1/2");
  EXPECT_EQ(GetString(*store, prop::kDate), u"2019-05-01");
  EXPECT_EQ(GetString(*store, prop::kComment), u"Nice");
  EXPECT_EQ(GetString(*store, prop::kAlbumArtist), u"Various");
  EXPECT_EQ(GetString(*store, prop::kComposer), u"Someone");
  EXPECT_EQ(GetString(*store, prop::kCopyright), u"(c) Me");
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"Xiph.Org libVorbis I 20200704");
  EXPECT_FALSE(GetI32(*store, prop::kHasCoverArt).has_value());
}

TEST(VorbisComment, AlternativesAndPrecedence) {
  struct Case {
    std::vector<std::string> fields;
    PropertyId id;
    std::u16string expected;  // empty: the tag is absent
  };
  const Case cases[] = {
      {{"TRACKNUMBER=3/12", "TRACKTOTAL=20"}, prop::kTrack, u"3/12"},  // the number's own total
      {{"TRACKTOTAL=9"}, prop::kTrack, u""},                           // no number, no track
      {{"TRACKNUMBER=7", "TOTALTRACKS=9"}, prop::kTrack, u"7/9"},
      {{"DISCNUMBER=2"}, prop::kDisc, u"2"},
      {{"YEAR=1999", "DATE=2001"}, prop::kDate, u"2001"},
      {{"YEAR=1999"}, prop::kDate, u"1999"},
      {{"DESCRIPTION=Desc", "COMMENT=Comm"}, prop::kComment, u"Comm"},
      {{"DESCRIPTION=Desc"}, prop::kComment, u"Desc"},
      {{"ALBUM ARTIST=A"}, prop::kAlbumArtist, u"A"},
      {{"album_artist=B"}, prop::kAlbumArtist, u"B"},
      {{"ENCODER=Lavc libvorbis"}, prop::kEncoder, u"Lavc libvorbis"},  // beats the vendor
      {{"TITLE=First", "TITLE=Second"}, prop::kTitle, u"First"},
      {{"TITLE=", "TITLE=Later"}, prop::kTitle, u"Later"},  // an empty value is no value
      {{"TITLE"}, prop::kTitle, u""},                       // no '='
      {{"TITLE=Gr\xC3\xBC\xC3\x9F"
        "e"},
       prop::kTitle,
       u"Gr\u00FC\u00DFe"},
      {{"TITLE=a=b"}, prop::kTitle, u"a=b"},
      // The text ends at a NUL byte; one at the start leaves no value.
      {{std::string("TITLE=ab\0cd", 11)}, prop::kTitle, u"ab"},
      {{std::string("TITLE=\0x", 8), "TITLE=Later"}, prop::kTitle, u"Later"},
      // ASCII values of every length, and non-ASCII after a long ASCII run.
      {{"TITLE=" + std::string(255, 'x')}, prop::kTitle, std::u16string(255, u'x')},
      {{"TITLE=" + std::string(256, 'x')}, prop::kTitle, std::u16string(256, u'x')},
      {{"TITLE=" + std::string(300, 'x')}, prop::kTitle, std::u16string(300, u'x')},
      {{"TITLE=" + std::string(300, 'x') + "\xC3\xA9"},
       prop::kTitle,
       std::u16string(300, u'x') + u"\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.front());
    auto store = Read(Block("vendor", c.fields));
    auto value = GetString(*store, c.id);
    if (c.expected.empty()) {
      EXPECT_FALSE(value.has_value());
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
}

TEST(VorbisComment, PictureFieldsMarkCoverArt) {
  for (const char* name : {"METADATA_BLOCK_PICTURE", "coverart"}) {
    auto store = Read(Block("v", {std::string(name) + "=AAAA"}));
    EXPECT_EQ(GetI32(*store, prop::kHasCoverArt), 1) << name;
  }
}

TEST(VorbisComment, TagsAlreadyStoredAreKept) {
  PropertyStore store;
  store.SetString(prop::kTitle, u"Earlier");
  auto block = Block("vendor", {"TITLE=Later", "ARTIST=Band"});
  ASSERT_TRUE(ReadVorbisComments(block.data(), block.size(), &store));
  EXPECT_EQ(GetString(store, prop::kTitle), u"Earlier");
  EXPECT_EQ(GetString(store, prop::kAuthor), u"Band");
}

TEST(VorbisComment, LongValuesAreCutAtASequenceStart) {
  // 'a' then two-byte sequences: the limit falls inside one.
  std::string value = "a";
  while (value.size() < kMaxCommentValueBytes + 10) value += "\xC3\xA9";
  auto store = Read(Block("v", {"TITLE=" + value}));
  auto title = GetString(*store, prop::kTitle);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->size(), 1 + (kMaxCommentValueBytes - 2) / 2);
  EXPECT_EQ(title->back(), u'\u00E9');
}

TEST(VorbisComment, BlocksCutShort) {
  std::vector<uint8_t> whole =
      Block("vendor", {"TITLE=Song", "METADATA_BLOCK_PICTURE=QUJD", "ARTIST=Band"});
  // Every cut: the vendor string must fit; whole fields count; a picture
  // counts once its name and '=' are there.
  const size_t vendor_end = 4 + 6;
  const size_t title_end = vendor_end + 4 + 4 + 10;
  const size_t picture_name_end = title_end + 4 + 23;
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    bool ok = false;
    auto store = Read(part, &ok);
    EXPECT_EQ(ok, cut >= vendor_end);
    EXPECT_EQ(GetString(*store, prop::kTitle).has_value(), cut >= title_end);
    EXPECT_EQ(GetI32(*store, prop::kHasCoverArt).has_value(), cut >= picture_name_end);
    EXPECT_EQ(GetString(*store, prop::kAuthor).has_value(), cut == whole.size());
  }
}

TEST(VorbisComment, CountsAndLengthsBeyondTheBlock) {
  test::ByteWriter w;
  w.U32LE(1).Text("v").U32LE(0xFFFFFFFF);  // a count no block holds
  w.U32LE(10).Text("TITLE=Song");          // one whole field
  w.U32LE(0xFFFFFFF0).Text("ARTIST=x");    // a length past the end
  auto store = Read(w.Take());
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Song");
  EXPECT_FALSE(GetString(*store, prop::kAuthor).has_value());

  test::ByteWriter vendor;
  vendor.U32LE(0xFFFFFFFF).Text("vendor");
  bool ok = true;
  Read(vendor.Take(), &ok);
  EXPECT_FALSE(ok);
}

// Every tag a block can give, as text ("cover" for the picture flag).
std::vector<std::u16string> AllTags(const PropertyStore& store) {
  const PropertyId ids[] = {prop::kTitle,       prop::kAuthor,   prop::kAlbum,     prop::kGenre,
                            prop::kTrack,       prop::kDisc,     prop::kDate,      prop::kComment,
                            prop::kAlbumArtist, prop::kComposer, prop::kCopyright, prop::kEncoder};
  std::vector<std::u16string> tags;
  for (PropertyId id : ids) tags.push_back(GetString(store, id).value_or(u"-"));
  tags.push_back(GetI32(store, prop::kHasCoverArt).has_value() ? u"cover" : u"-");
  return tags;
}

// The block fed in pieces of piece bytes; with skip, every run the reader
// says it would only count is passed over instead.
std::vector<std::u16string> ReadInPieces(const std::vector<uint8_t>& block, size_t piece, bool skip,
                                         bool* ok) {
  VorbisCommentReader reader;
  for (size_t at = 0; at < block.size();) {
    const size_t over = std::min(reader.Skippable(), block.size() - at);
    if (skip && over != 0) {
      reader.Skip(over);
      at += over;
      continue;
    }
    const size_t n = std::min(piece, block.size() - at);
    reader.Feed(block.data() + at, n);
    at += n;
  }
  EXPECT_EQ(reader.Seen(), block.size());
  PropertyStore store;
  *ok = reader.Finish(&store);
  return AllTags(store);
}

TEST(VorbisComment, ReadInPiecesAsWhole) {
  const std::string long_ascii(70000, 'x');
  std::string long_utf8;
  while (long_utf8.size() < 70000) long_utf8 += "\xE4\xB8\x80";  // three bytes a character
  const std::vector<std::vector<uint8_t>> blocks = {
      Block("vendor", {"TITLE=Song", "YEAR=1999", "DATE=2001", "TRACKTOTAL=9", "TRACKNUMBER=4"}),
      Block("vendor", {"DESCRIPTION=d", "COMMENT=", "COMMENT=c", "ENCODER=e", "DISCNUMBER=1/2",
                       "DISCTOTAL=3"}),
      Block(long_ascii, {"LYRICS=" + long_ascii, "TITLE=" + long_ascii, "ARTIST=" + long_utf8,
                         "METADATA_BLOCK_PICTURE=" + long_ascii, "ALBUM=after"}),
      Block("v", {"NO_EQUALS_SIGN_IN_THIS_NAME_AT_ALL", "=empty name", "TITLE", "ALBUM=\0x",
                  "ALBUM=a", std::string(40, 'N') + "=long name", "GENRE=g"}),
  };
  for (size_t b = 0; b < blocks.size(); ++b) {
    // Whole, and cut inside the vendor, the count and the fields.
    for (size_t cut : {blocks[b].size(), blocks[b].size() - 1, blocks[b].size() / 2, size_t{6}}) {
      std::vector<uint8_t> block(blocks[b].begin(), blocks[b].begin() + static_cast<long>(cut));
      bool whole_ok = false;
      const std::vector<std::u16string> whole = AllTags(*Read(block, &whole_ok));
      for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}}) {
        for (bool skip : {false, true}) {
          SCOPED_TRACE(testing::Message() << "block " << b << " cut " << cut << " piece " << piece
                                          << " skip " << skip);
          bool ok = false;
          EXPECT_EQ(ReadInPieces(block, piece, skip, &ok), whole);
          EXPECT_EQ(ok, whole_ok);
        }
      }
    }
  }
}

TEST(VorbisComment, ValuesNotKeptArePassedOver) {
  // Lyrics without a tag of their own, and a title past the limit: after
  // the name, and after the limit's worth of the title, the rest only counts.
  const std::string lyrics(1 << 20, 'L');
  const std::string title(100000, 'T');
  const std::vector<uint8_t> block = Block("v", {"LYRICS=" + lyrics, "TITLE=" + title, "ALBUM=a"});
  VorbisCommentReader reader;
  const size_t lyrics_value = 4 + 1 + 4 + 4 + 7;
  reader.Feed(block.data(), lyrics_value);
  EXPECT_EQ(reader.Skippable(), lyrics.size());
  reader.Skip(lyrics.size());
  const size_t title_value = lyrics_value + lyrics.size() + 4 + 6;
  reader.Feed(block.data() + title_value - 10, 10 + kMaxCommentValueBytes + 1);
  EXPECT_EQ(reader.Skippable(), title.size() - kMaxCommentValueBytes - 1);
  reader.Skip(reader.Skippable());
  const size_t at = title_value + title.size();
  EXPECT_EQ(reader.Skippable(), 0u);
  reader.Feed(block.data() + at, block.size() - at);
  PropertyStore store;
  ASSERT_TRUE(reader.Finish(&store));
  EXPECT_EQ(GetString(store, prop::kTitle), std::u16string(kMaxCommentValueBytes, u'T'));
  EXPECT_EQ(GetString(store, prop::kAlbum), u"a");
}

TEST(VorbisComment, TagsHeldAlreadyKeepNoValue) {
  // The store holds a title: the block's own title only counts, and the
  // store keeps the title it held.
  PropertyStore store;
  store.SetString(prop::kTitle, u"Held");
  const std::vector<uint8_t> block = Block("v", {"TITLE=" + std::string(5000, 'T'), "ALBUM=a"});
  VorbisCommentReader reader;
  reader.SkipTagsHeldBy(&store);
  const size_t title_value = 4 + 1 + 4 + 4 + 6;
  reader.Feed(block.data(), title_value);
  EXPECT_EQ(reader.Skippable(), 5000u);
  reader.Feed(block.data() + title_value, block.size() - title_value);
  ASSERT_TRUE(reader.Finish(&store));
  EXPECT_EQ(GetString(store, prop::kTitle), u"Held");
  EXPECT_EQ(GetString(store, prop::kAlbum), u"a");
}

TEST(VorbisComment, LongTextsConvertAsWhole) {
  // Long values of three-byte characters are kept as their text once whole:
  // it converts in pieces, so every kind of sequence, whole or broken, is
  // tried across the first piece boundary.
  const std::string cjk = "\xE4\xB8\x80";
  std::string filler;
  for (int i = 0; i < 1365; ++i) filler += cjk;  // 4095 bytes
  const std::string patterns[] = {"\xF0\x9F\x98\x80",
                                  "\x80\x80\x80\x80\x80",
                                  "\xE4\xB8"
                                  "A",
                                  "\xC3\xA9",
                                  "\xF0\x9F\x98",
                                  "\xFF\xFE"};
  for (const std::string& pattern : patterns) {
    for (size_t shift = 0; shift < 6; ++shift) {
      std::string value = filler.substr(0, filler.size() - shift) + pattern + filler + filler;
      SCOPED_TRACE(testing::Message() << "pattern " << &pattern - patterns << " shift " << shift);
      auto store = Read(Block("v", {"TITLE=" + value}));
      const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
      // Compared whole, not printed: the texts are long.
      EXPECT_TRUE(GetString(*store, prop::kTitle) == platform::Utf8ToUtf16(bytes, value.size()));
    }
  }
}

}  // namespace
}  // namespace klarvo::codecs
