#include "parsers/flv/flv_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "parsers/codecs/bit_writer.h"
#include "parsers/flv/flv_fixtures.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes) {
  return ParseWith<FlvParser>(bytes);
}

std::vector<uint8_t> Metadata() {
  return OnMetaData([](ByteWriter& a) {
    Amf0Key(a, "duration");
    Amf0Number(a, 12.3456);
    Amf0Key(a, "width");
    Amf0Number(a, 320);
    Amf0Key(a, "height");
    Amf0Number(a, 240);
    Amf0Key(a, "framerate");
    Amf0Number(a, 29.97);
    Amf0Key(a, "videodatarate");
    Amf0Number(a, 500);
    Amf0Key(a, "audiodatarate");
    Amf0Number(a, 96);
    Amf0Key(a, "stereo");
    Amf0Bool(a, true);
    Amf0Key(a, "metadatacreator");
    Amf0String(a, "Muxer 1.0");
    Amf0Key(a, "encoder");
    Amf0String(a, "Encoder 2.0");
    Amf0Key(a, "title");
    Amf0String(a,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
    Amf0Key(a, "artist");
    Amf0String(a, "An Artist");
    Amf0Key(a, "track");
    Amf0Number(a, 3);
    Amf0Key(a, "keyframes");
    Amf0Object(a, [](ByteWriter& k) {
      Amf0Key(k, "times");
      k.U8(0x0A).U32BE(2);
      Amf0Number(k, 0);
      Amf0Number(k, 10);
      Amf0Key(k, "filepositions");
      k.U8(0x0A).U32BE(2);
      Amf0Number(k, 13);
      Amf0Number(k, 4000);
    });
    Amf0Key(a, "copyright");
    Amf0String(a, "(c) Someone");
  });
}

TEST(FlvParserTest, MetadataAndSequenceHeaders) {
  FlvWriter w(0x05);
  w.Tag(kScriptTag, 0, Metadata());
  w.Tag(kVideoTag, 0, AvcSequenceHeader());
  w.Tag(kAudioTag, 0, AacSequenceHeader());
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerType), 1024u);
  EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), 1025u);
  EXPECT_EQ(GetI32(*store, prop::kHasAudio), 1);
  EXPECT_EQ(GetI32(*store, prop::kHasVideo), 1);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kSubtitleStreamCount), 0u);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 12346u);
  // The picture size is the SPS's, not the metadata's.
  EXPECT_EQ(GetU16(*store, prop::kPictureWidth), 64);
  EXPECT_EQ(GetU16(*store, prop::kPictureHeight), 48);
  EXPECT_EQ(GetDouble(*store, prop::kFrameRate), 29.97);
  EXPECT_EQ(GetU32(*store, prop::kVideoBitrate), 500000u);
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 96000u);
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"H.264 High");
  EXPECT_EQ(GetString(*store, prop::kVideoCodecId), u"avc1.64000A");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"MPEG-4 AAC LC");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"mp4a.40.2");
  auto format = GetAudioFormat(*store);
  EXPECT_EQ(format->samplesPerSec, 44100u);
  EXPECT_EQ(format->channels, 2);
  EXPECT_EQ(format->avgBytesPerSec, 12000u);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Gr\u00FC\u00DFe");
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"An Artist");
  EXPECT_EQ(GetString(*store, prop::kTrack), u"3");
  EXPECT_EQ(GetString(*store, prop::kCopyright), u"(c) Someone");
  // The encoder is preferred to the muxer that wrote the metadata.
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"Encoder 2.0");
}

TEST(FlvParserTest, SequenceHeadersAfterOtherTags) {
  // A raw AAC frame and an AVC frame come first: the walk goes on to the
  // sequence headers. HE-AAC signalled explicitly: object type 5, core
  // at 22.05 kHz, output at 44.1 kHz.
  BitWriter asc;
  asc.Bits(5, 5).Bits(7, 4).Bits(2, 4).Bits(4, 4).Bits(2, 5).Bits(0, 3).Align();
  std::vector<uint8_t> heAac = {0xAF, 0x00};
  heAac.insert(heAac.end(), asc.Data().begin(), asc.Data().end());
  FlvWriter w(0x05);
  w.Tag(kAudioTag, 0, {0xAF, 0x01, 0x21, 0x00});
  w.Tag(kVideoTag, 0, {0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65});
  w.Tag(kAudioTag, 0, heAac);
  w.Tag(kVideoTag, 0, AvcSequenceHeader());
  w.Tag(kVideoTag, 1000, {0x27, 0x01, 0, 0, 0});
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"HE-AAC");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"mp4a.40.5");
  EXPECT_EQ(GetAudioFormat(*store)->samplesPerSec, 44100u);
  // No AVC sequence header arrived before the first AVC frame, so the SPS
  // comes from the later one.
  EXPECT_EQ(GetU16(*store, prop::kPictureWidth), 64);
  // Without a metadata duration, the last tag's time stamp.
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
}

TEST(FlvParserTest, SoundFormatsAndVideoCodecs) {
  struct Case {
    uint8_t audioByte;
    const char16_t* codec;
    const char16_t* id;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    uint32_t bitrate;
  } cases[] = {
      {0x3F, u"PCM", u"pcm", 44100, 2, 16, 1411200},          // little-endian PCM
      {0x00, u"PCM", u"pcm", 5512, 1, 8, 44096},              // 8-bit, in the writer's order
      {0x1E, u"ADPCM", u"adpcm", 44100, 1, 16, 0},            // sample size 16 reported for ADPCM
      {0x4D, u"Nellymoser", u"nellymoser", 16000, 1, 16, 0},  // 16 kHz mono whatever the fields
      {0x5E, u"Nellymoser", u"nellymoser", 8000, 1, 16, 0},
      {0x76, u"aLaw", u"alaw", 11025, 1, 16, 176400},
      {0x87, u"uLaw", u"ulaw", 11025, 2, 16, 352800},
      {0xB2, u"Speex", u"speex", 16000, 1, 16, 0},
      {0xE2, u"MP3", u"mp3", 8000, 1, 16, 0},
      {0x92, u"0x09", u"0x09", 5512, 1, 16, 0},  // reserved: the raw code
      {0xF2, u"0x0F", u"0x0F", 5512, 1, 16, 0},  // device-specific
  };
  for (const Case& c : cases) {
    FlvWriter w(0x04);
    w.Tag(kAudioTag, 0, {c.audioByte, 0x00, 0x00});
    auto store = Parse(w.Data());
    ASSERT_NE(store, nullptr) << c.codec;
    EXPECT_EQ(GetString(*store, prop::kAudioCodecName), c.codec) << c.codec;
    EXPECT_EQ(GetString(*store, prop::kAudioCodecId), c.id) << c.codec;
    auto format = GetAudioFormat(*store);
    EXPECT_EQ(format->samplesPerSec, c.rate) << c.codec;
    EXPECT_EQ(format->channels, c.channels) << c.codec;
    EXPECT_EQ(format->bitsPerSample, c.bits) << c.codec;
    EXPECT_EQ(GetU32(*store, prop::kAudioBitrate).value_or(0), c.bitrate) << c.codec;
    EXPECT_EQ(GetI32(*store, prop::kHasVideo), 0) << c.codec;
  }

  struct VideoCase {
    uint8_t codecId;
    const char16_t* name;
    const char16_t* id;
  } videos[] = {
      {3, u"Screen video", u"flashsv"},    {4, u"VP6", u"vp6f"},   {5, u"VP6 with alpha", u"vp6a"},
      {6, u"Screen video 2", u"flashsv2"}, {7, u"H.264", u"avc1"}, {12, u"0x0C", u"0x0C"},
  };
  for (const VideoCase& c : videos) {
    FlvWriter w(0x01);
    w.Tag(kVideoTag, 0, {static_cast<uint8_t>(0x10 | c.codecId), 0x01, 0, 0, 0});
    auto store = Parse(w.Data());
    ASSERT_NE(store, nullptr) << c.name;
    EXPECT_EQ(GetString(*store, prop::kVideoCodecName), c.name) << c.name;
    EXPECT_EQ(GetString(*store, prop::kVideoCodecId), c.id) << c.name;
    EXPECT_EQ(GetI32(*store, prop::kHasAudio), 0) << c.name;
  }
}

TEST(FlvParserTest, MpegAudioHeaderGivesTheRateTheFlagsCannot) {
  // 48 kHz MP3 in a tag whose rate field can only say 44 kHz.
  FlvWriter w(0x04);
  w.Tag(kAudioTag, 0, {0x2F, 0xFF, 0xFB, 0x94, 0x64, 0x00});  // MPEG-1 L3, 128 kbit/s, 48 kHz
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetAudioFormat(*store)->samplesPerSec, 48000u);
  EXPECT_EQ(GetAudioFormat(*store)->channels, 2);
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 128000u);
}

TEST(FlvParserTest, SorensonPictureSizes) {
  struct Case {
    uint32_t code;
    uint32_t width, height;
  } cases[] = {
      {0, 255, 1},  {1, 65535, 2}, {2, 352, 288}, {3, 176, 144},
      {4, 128, 96}, {5, 320, 240}, {6, 160, 120},
  };
  for (const Case& c : cases) {
    BitWriter h;
    h.Bits(1, 17).Bits(0, 5).Bits(0, 8).Bits(c.code, 3);
    if (c.code == 0) h.Bits(c.width, 8).Bits(c.height, 8);
    if (c.code == 1) h.Bits(c.width, 16).Bits(c.height, 16);
    h.Bits(0, 16).Align();
    std::vector<uint8_t> body = {0x12};
    body.insert(body.end(), h.Data().begin(), h.Data().end());
    FlvWriter w(0x01);
    w.Tag(kVideoTag, 0, body);
    auto store = Parse(w.Data());
    ASSERT_NE(store, nullptr) << c.code;
    EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"Sorenson H.263") << c.code;
    EXPECT_EQ(GetU16(*store, prop::kPictureWidth), c.width) << c.code;
    EXPECT_EQ(GetU16(*store, prop::kPictureHeight), c.height) << c.code;
  }
  // Code 7 is reserved, and a header cut short gives no size.
  BitWriter reserved;
  reserved.Bits(1, 17).Bits(0, 13).Bits(7, 3).Bits(0, 15);
  std::vector<uint8_t> body = {0x12};
  body.insert(body.end(), reserved.Data().begin(), reserved.Data().end());
  EXPECT_FALSE(GetU16(*Parse(FlvWriter(0x01).Tag(kVideoTag, 0, body).Take()), prop::kPictureWidth));
  EXPECT_FALSE(GetU16(*Parse(FlvWriter(0x01).Tag(kVideoTag, 0, {0x12, 0x00, 0x00, 0x84}).Take()),
                      prop::kPictureWidth));
}

TEST(FlvParserTest, MetadataFiguresOutOfRangeAreLeftOut) {
  const double bad[] = {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 1e300};
  for (double value : bad) {
    FlvWriter w(0x01);
    w.Tag(kScriptTag, 0, OnMetaData([value](ByteWriter& a) {
            for (const char* key :
                 {"duration", "width", "height", "framerate", "videodatarate", "videocodecid"}) {
              Amf0Key(a, key);
              Amf0Number(a, value);
            }
          }));
    w.Tag(kScriptTag, 700, {0x05});
    auto store = Parse(w.Data());
    ASSERT_NE(store, nullptr);
    // The duration is then the last tag's time stamp.
    EXPECT_EQ(GetU32(*store, prop::kDuration), 700u) << value;
    EXPECT_FALSE(GetU16(*store, prop::kPictureWidth).has_value()) << value;
    // A frame rate is taken as the writer gives it when positive and finite.
    EXPECT_EQ(GetDouble(*store, prop::kFrameRate).has_value(), value == 1e300) << value;
    EXPECT_FALSE(GetU32(*store, prop::kVideoBitrate).has_value()) << value;
    // Only 0 among them is a codec id: Sorenson's neighbour, a raw code.
    EXPECT_EQ(GetString(*store, prop::kVideoCodecName).has_value(), value == 0.0) << value;
  }
  // Without any tag, the metadata tells the codecs.
  FlvWriter w(0x05);
  w.Tag(kScriptTag, 0, OnMetaData([](ByteWriter& a) {
          Amf0Key(a, "videocodecid");
          Amf0Number(a, 4);
          Amf0Key(a, "audiocodecid");
          Amf0Number(a, 2);
          Amf0Key(a, "audiosamplerate");
          Amf0Number(a, 22050);
          Amf0Key(a, "stereo");
          Amf0Bool(a, false);
        }));
  auto store = Parse(w.Data());
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP6");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"MP3");
  EXPECT_EQ(GetAudioFormat(*store)->samplesPerSec, 22050u);
  EXPECT_EQ(GetAudioFormat(*store)->channels, 1);
}

TEST(FlvParserTest, TheFirstMemberOfANameCounts) {
  // A name's first member decides, whatever its type; a text that is empty
  // once read (it starts with a NUL) leaves the property to the next key.
  FlvWriter w(0x04);
  w.Tag(kScriptTag, 0, OnMetaData([](ByteWriter& a) {
          Amf0Key(a, "duration");
          Amf0String(a, "12");
          Amf0Key(a, "duration");
          Amf0Number(a, 3);
          Amf0Key(a, "title");
          Amf0Object(a, [](ByteWriter& o) {
            Amf0Key(o, "x");
            Amf0Number(o, 1);
          });
          Amf0Key(a, "title");
          Amf0String(a, "Later title");
          Amf0Key(a, "artist");
          Amf0String(a, std::string("\0hidden", 7));
          Amf0Key(a, "author");
          Amf0String(a, "The Author");
          Amf0Key(a, "disc");
          Amf0String(a, std::string("1\0"
                                    "2",
                                    3));
          Amf0Key(a, "comment");
          Amf0String(a, std::string(300, 'c'));
          Amf0Key(a, "date");
          Amf0Number(a, 2020);
          Amf0Key(a, "genre");
          Amf0Number(a, 1.5);
        }));
  w.Tag(kAudioTag, 500, {0x2E, 0x00});
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 500u);
  EXPECT_FALSE(GetString(*store, prop::kTitle).has_value());
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"The Author");
  EXPECT_EQ(GetString(*store, prop::kDisc), u"1");
  EXPECT_EQ(GetString(*store, prop::kComment), std::u16string(300, u'c'));
  EXPECT_EQ(GetString(*store, prop::kDate), u"2020");
  EXPECT_FALSE(GetString(*store, prop::kGenre).has_value());
}

TEST(FlvParserTest, ScriptDataBeyondTheReadLimitKeepsItsFirstMembers) {
  // A metadata array of 1.5 MiB whose duration comes first and whose title
  // comes after the limit.
  std::vector<uint8_t> script = OnMetaData([](ByteWriter& a) {
    Amf0Key(a, "duration");
    Amf0Number(a, 2);
    Amf0Key(a, "filler");
    a.U8(0x0C).U32BE(1536 * 1024).Fill(' ', 1536 * 1024);
    Amf0Key(a, "title");
    Amf0String(a, "late");
  });
  FlvWriter w(0x04);
  w.Tag(kScriptTag, 0, script);
  w.Tag(kAudioTag, 0, {0x2E, 0x00});
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 2000u);
  EXPECT_FALSE(GetString(*store, prop::kTitle).has_value());
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"MP3");
}

TEST(FlvParserTest, LargeScriptDataIsReadAsAStream) {
  // Three texts of 120 000 bytes and a keyframe index: the texts are stored
  // up to the tag limit, and of the data only the parts kept are read.
  const std::string kLong(120000, 'L');
  std::vector<uint8_t> script = OnMetaData([&](ByteWriter& a) {
    Amf0Key(a, "duration");
    Amf0Number(a, 2);
    for (const char* key : {"title", "artist", "comment"}) {
      Amf0Key(a, key);
      a.U8(0x0C).U32BE(static_cast<uint32_t>(kLong.size())).Text(kLong);
    }
    Amf0Key(a, "keyframes");
    Amf0Object(a, [](ByteWriter& k) {
      Amf0Key(k, "times");
      k.U8(0x0A).U32BE(2000);
      for (int i = 0; i < 2000; ++i) Amf0Number(k, i);
    });
    Amf0Key(a, "album");
    Amf0String(a, "Record");
  });
  FlvWriter w(0x04);
  w.Tag(kScriptTag, 0, script);
  w.Tag(kAudioTag, 0, {0x2E, 0x00});
  VectorSource source(w.Take());
  ByteReader reader(&source);
  PropertyStore store;
  FlvParser parser(&reader, &store);
  ASSERT_EQ(parser.Parse(), kOk);
  const std::u16string kKept(kFlvMaxTagText, u'L');
  EXPECT_EQ(GetString(store, prop::kTitle), kKept);
  EXPECT_EQ(GetString(store, prop::kAuthor), kKept);
  EXPECT_EQ(GetString(store, prop::kComment), kKept);
  EXPECT_EQ(GetString(store, prop::kAlbum), u"Record");
  EXPECT_EQ(GetU32(store, prop::kDuration), 2000u);
  EXPECT_LT(source.bytes_read, script.size() - kLong.size());
}

TEST(FlvParserTest, DurationWithoutMetadataRunsFromTheFirstTag) {
  // A recording of a live stream: time stamps from 90 s on, the last one
  // using the extended byte.
  FlvWriter w(0x04);
  w.Tag(kAudioTag, 90000, {0x2E, 0x00});
  w.Tag(kAudioTag, 0x01000000 + 500, {0x2E, 0x00});
  EXPECT_EQ(GetU32(*Parse(w.Data()), prop::kDuration), 0x01000000u + 500 - 90000);
  // Time running backwards gives none.
  FlvWriter back(0x04);
  back.Tag(kAudioTag, 5000, {0x2E, 0x00});
  back.Tag(kAudioTag, 4000, {0x2E, 0x00});
  EXPECT_FALSE(GetU32(*Parse(back.Data()), prop::kDuration).has_value());
}

TEST(FlvParserTest, EncryptedTagsAndOtherScriptDataArePassedOver) {
  FlvWriter w(0x04);
  w.Tag(kScriptTag, 0, [] {
    ByteWriter s;
    Amf0String(s, "onCuePoint");
    Amf0Object(s, [](ByteWriter& o) {
      Amf0Key(o, "duration");
      Amf0Number(o, 99);
    });
    return s.Take();
  }());
  w.Tag(0x20 | kAudioTag, 0, {0xAF, 0x00, 0x12, 0x10});  // filtered: not readable
  w.Tag(kAudioTag, 500, {0x2E, 0x00});
  auto store = Parse(w.Data());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"MP3");
  EXPECT_EQ(GetU32(*store, prop::kDuration), 500u);
}

TEST(FlvParserTest, TheWalkStopsAtItsTagLimit) {
  // The header announces video that never comes: the walk ends after
  // kMaxTagsWalked tags, and the video flag still stands.
  FlvWriter w(0x05);
  for (int i = 0; i < FlvParser::kMaxTagsWalked + 10; ++i) w.Tag(kAudioTag, i, {0x2E, 0x00});
  VectorSource source(w.Take());
  ByteReader reader(&source);
  PropertyStore store;
  FlvParser parser(&reader, &store);
  ASSERT_EQ(parser.Parse(), kOk);
  EXPECT_EQ(GetI32(store, prop::kHasVideo), 1);
  EXPECT_FALSE(GetString(store, prop::kVideoCodecName).has_value());
  EXPECT_LE(source.reads, 2u * FlvParser::kMaxTagsWalked + 8);
}

TEST(FlvParserTest, DamagedHeadersAndEveryCut) {
  EXPECT_EQ(Parse({}), nullptr);
  EXPECT_EQ(Parse(ByteWriter().Text("FLV").U8(1).U8(5).U32BE(8).Take()), nullptr);  // offset < 9
  EXPECT_EQ(Parse(ByteWriter().Text("FLV").U8(1).U8(5).U32BE(100).Take()), nullptr);
  EXPECT_EQ(Parse(ByteWriter().Text("FLX").U8(1).U8(5).U32BE(9).U32BE(0).Take()), nullptr);

  // A last previous-tag size that does not lead back to a tag gives no
  // duration.
  std::vector<uint8_t> bytes = FlvWriter(0x04).Tag(kAudioTag, 700, {0x2E, 0x00}).Take();
  bytes.back() ^= 1;
  EXPECT_FALSE(GetU32(*Parse(bytes), prop::kDuration).has_value());

  FlvWriter whole(0x05);
  whole.Tag(kScriptTag, 0, Metadata());
  whole.Tag(kVideoTag, 0, AvcSequenceHeader());
  whole.Tag(kAudioTag, 0, AacSequenceHeader());
  const std::vector<uint8_t>& file = whole.Data();
  for (size_t n = 0; n < file.size(); ++n) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    auto store = Parse(cut);
    EXPECT_EQ(store != nullptr, n >= 9) << n;
  }
}

}  // namespace
}  // namespace klarvo::test
