// The Ogg parser over files built in code: each codec's headers and where
// its stream starts and ends, Opus pre-skip, streams that start late,
// damaged CRCs, chained links, the stepped read of the end, comment packets
// longer than what is kept, and cuts at every page boundary.
#include "parsers/ogg/ogg_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/codecs/xiph_fixtures.h"
#include "parsers/ogg/ogg_fixtures.h"
#include "parsers/ogg/ogg_page.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::Append;
using test::GetAudioFormat;
using test::GetDouble;
using test::GetI32;
using test::GetString;
using test::GetU16;
using test::GetU32;
using test::OggStreamWriter;
using test::Packet;
using test::Repeat;

std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes) {
  return test::ParseWith<OggParser>(bytes);
}

// Mono 44.1 kHz Vorbis at a nominal 64 kbit/s: headers, a first data page
// of five long-block packets (4096 samples decoded), then a last page.
struct VorbisOptions {
  int64_t first_granule = 4096;
  int64_t last_granule = 44100;
  std::vector<std::string> tags = {"TITLE=Tone", "ARTIST=Band"};
  uint32_t serial = 0x1234;
};

std::vector<uint8_t> VorbisFile(const VorbisOptions& o = {}) {
  OggStreamWriter s(o.serial);
  std::vector<uint8_t> file = s.Page({test::VorbisIdentificationPacket(1, 44100, 64000)}, 0);
  Append(&file,
         s.Page({test::CommentPacket("\x03vorbis", o.tags, true), test::VorbisSetupPacket()}, 0));
  Append(&file, s.Page(Repeat(test::VorbisLong(), 5), o.first_granule));
  Append(&file, s.Page(Repeat(test::VorbisLong(), 40), o.last_granule, test::kLast));
  return file;
}

std::vector<uint8_t> OpusFile(uint16_t pre_skip, int64_t first_granule, int64_t last_granule,
                              uint32_t serial = 0x0505) {
  OggStreamWriter s(serial);
  std::vector<uint8_t> file = s.Page({test::OpusHeadPacket(2, pre_skip, 44100)}, 0);
  Append(&file, s.Page({test::CommentPacket("OpusTags", {"TITLE=Opus"})}, 0));
  Append(&file, s.Page(Repeat(test::Opus20ms(), 10), first_granule));
  Append(&file, s.Page(Repeat(test::Opus20ms(), 40), last_granule, test::kLast));
  return file;
}

TEST(OggParser, FixtureCrcsAreTheParsersCrcs) {
  std::vector<uint8_t> file = VorbisFile();
  OggPage page;
  ASSERT_TRUE(ParseOggPage(file.data(), file.size(), &page));
  EXPECT_EQ(page.header.crc, OggPageCrc(file.data(), page.size));
  EXPECT_NE(page.header.crc, 0u);
}

TEST(OggParser, PageCrcOfEveryLength) {
  // The CRC taken eight bytes at a time against the bit-by-bit definition,
  // around the CRC field and the steps' edges.
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
  for (size_t n = 0; n <= bytes.size(); ++n) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_EQ(OggPageCrc(part.data(), part.size()), test::SlowOggCrc(part)) << n;
  }
}

TEST(OggParser, VorbisStream) {
  auto store = Parse(VorbisFile());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerType), KVO_CONTAINER_OGG);
  EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_VORBIS);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Vorbis");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"vorbis");
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 64000u);
  auto format = GetAudioFormat(*store);
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->formatTag, 0);
  EXPECT_EQ(format->channels, 1);
  EXPECT_EQ(format->samplesPerSec, 44100u);
  EXPECT_EQ(format->avgBytesPerSec, 8000u);
  EXPECT_EQ(format->bitsPerSample, 0);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Tone");
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"Band");
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"klarvo tests");
  EXPECT_EQ(GetI32(*store, prop::kHasAudio), 1);
  EXPECT_EQ(GetI32(*store, prop::kHasVideo), 0);
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 1);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 0u);
  EXPECT_EQ(GetU32(*store, prop::kSubtitleStreamCount), 0u);
}

TEST(OggParser, WhereStreamsStart) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t duration;
  };
  VorbisOptions late;  // a stream cut from a longer one: 95904 samples before its first
  late.first_granule = 100000;
  late.last_granule = 144100;
  VorbisOptions trimmed;  // fewer samples than the packets decode: the start is dropped
  trimmed.first_granule = 3000;
  const Case cases[] = {
      {"vorbis from 0", VorbisFile(), 1000},
      {"vorbis late", VorbisFile(late), (144100 - 95904) * 1000 / 44100},
      {"vorbis trimmed", VorbisFile(trimmed), 1000},
      // Ten 20 ms packets end at 9600; the pre-skip comes off the duration.
      {"opus from 0", OpusFile(312, 9600, 48312), 1000},
      {"opus late", OpusFile(312, 96000 + 9600, 96000 + 48312), 1000},
      {"opus pre-skip of a whole second", OpusFile(48000, 9600, 96000), 1000},
      {"opus pre-skip longer than the stream", OpusFile(65535, 9600, 48000), 0},
  };
  for (const Case& c : cases) {
    auto store = Parse(c.file);
    ASSERT_NE(store, nullptr) << c.name;
    EXPECT_EQ(GetU32(*store, prop::kDuration), c.duration) << c.name;
  }
}

TEST(OggParser, OpusSpeexAndFlacStreams) {
  auto opus = Parse(OpusFile(312, 9600, 48312));
  ASSERT_NE(opus, nullptr);
  EXPECT_EQ(GetU32(*opus, prop::kContainerSubtype), KVO_SUBTYPE_OGG_OPUS);
  EXPECT_EQ(GetString(*opus, prop::kAudioCodecName), u"Opus");
  EXPECT_EQ(GetString(*opus, prop::kAudioCodecId), u"opus");
  EXPECT_EQ(GetAudioFormat(*opus)->samplesPerSec, 48000u);  // the input rate is 44100
  EXPECT_EQ(GetAudioFormat(*opus)->channels, 2);
  EXPECT_EQ(GetString(*opus, prop::kTitle), u"Opus");
  // No nominal rate: the file's size over its duration.
  EXPECT_EQ(GetU32(*opus, prop::kAudioBitrate), OpusFile(312, 9600, 48312).size() * 8);

  // Speex: 16 kHz, 320-sample frames, two a packet.
  OggStreamWriter s(7);
  std::vector<uint8_t> speex = s.Page({test::SpeexHeaderPacket(16000, 320, 2, 24600)}, 0);
  Append(&speex, s.Page({test::CommentBlock("speex", {"TITLE=Speech"})}, 0));
  Append(&speex, s.Page(Repeat(Packet{1, 2, 3}, 10), 16000 * 2 + 6400));  // starts at 2 s
  Append(&speex, s.Page(Repeat(Packet{1, 2, 3}, 10), 16000 * 2 + 16000, test::kLast));
  auto store = Parse(speex);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_SPEEX);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"speex");
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 24600u);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Speech");

  // FLAC in Ogg, with a header count one too high (as a muxer writes it):
  // the comment block's last flag ends the headers.
  OggStreamWriter f(9);
  std::vector<uint8_t> flac = f.Page({test::FlacMappingPacket(48000, 2, 24, 0, 2)}, 0);
  test::ByteWriter block;
  block.U8(0x80 | 4).U24BE(0).Bytes(test::CommentBlock("libFLAC", {"ALBUM=Lossless"}));
  std::vector<uint8_t> comment = block.Take();
  comment[3] = static_cast<uint8_t>(comment.size() - 4);
  Append(&flac, f.Page({comment}, 0));
  Append(&flac, f.Page(Repeat(test::FlacFrame4096(), 3), 4096 * 3));
  Append(&flac, f.Page(Repeat(test::FlacFrame4096(), 9), 48000, test::kLast));
  store = Parse(flac);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_FLAC);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"FLAC");
  EXPECT_EQ(GetAudioFormat(*store)->bitsPerSample, 24);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_EQ(GetString(*store, prop::kAlbum), u"Lossless");
}

std::vector<uint8_t> TheoraVorbisFile(uint8_t revision,
                                      const std::vector<std::string>& video_tags = {
                                          "TITLE=Video title"}) {
  // 64x48 at 25 frames per second with pixels 4:3 wide; 6 bits of frames
  // after the keyframe in the granule position.
  OggStreamWriter video(1);
  OggStreamWriter audio(2);
  std::vector<uint8_t> file =
      video.Page({test::TheoraIdentificationPacket(64, 48, 25, 1, 4, 3, 0, 6, revision)}, 0);
  Append(&file, audio.Page({test::VorbisIdentificationPacket(2, 48000, 96000)}, 0));
  const Packet comment = test::CommentPacket("\x81theora", video_tags);
  const Packet setup = {0x82, 't', 'h', 'e', 'o', 'r', 'a'};
  if (comment.size() < 255 * 255) {
    Append(&file, video.Page({comment, setup}, 0));
  } else {
    Append(&file, video.LongPacket(comment, 0));
    Append(&file, video.Page({setup}, 0));
  }
  Append(&file,
         audio.Page({test::CommentPacket("\x03vorbis", {"TITLE=Audio title", "GENRE=Film"}, true),
                     test::VorbisSetupPacket()},
                    0));
  // Frames 1 to 5: keyframe 1 and four after it (3.2.1 counts from 1).
  int64_t before = revision == 0 ? 1 : 0;
  Append(&file, video.Page(Repeat(Packet{0x40}, 5), ((1 - before) << 6) | 4));
  Append(&file, audio.Page(Repeat(test::VorbisLong(), 5), 4096));
  // 50 frames (2 s); the audio runs for 1.5 s.
  Append(&file, video.Page(Repeat(Packet{0x40}, 45), ((41 - before) << 6) | 9, test::kLast));
  Append(&file, audio.Page(Repeat(test::VorbisLong(), 20), 72000, test::kLast));
  return file;
}

TEST(OggParser, TheoraWithVorbis) {
  for (uint8_t revision : {1, 0}) {
    SCOPED_TRACE(revision);
    auto store = Parse(TheoraVorbisFile(revision));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_THEORA);
    EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"Theora");
    EXPECT_EQ(GetString(*store, prop::kVideoCodecId), u"theora");
    EXPECT_EQ(GetU16(*store, prop::kPictureWidth), 64);
    EXPECT_EQ(GetU16(*store, prop::kPictureHeight), 48);
    EXPECT_EQ(GetDouble(*store, prop::kFrameRate), 25.0);
    EXPECT_DOUBLE_EQ(*GetDouble(*store, prop::kAspectRatio), 16.0 / 9.0);
    EXPECT_EQ(GetU32(*store, prop::kFrameCount), 50u);
    // The longer stream gives the duration.
    EXPECT_EQ(GetU32(*store, prop::kDuration), 2000u);
    EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Vorbis");
    EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 96000u);
    EXPECT_FALSE(GetU32(*store, prop::kVideoBitrate).has_value());
    EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 1u);
    EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
    // The video stream's tags come first; the audio's fill in the rest.
    EXPECT_EQ(GetString(*store, prop::kTitle), u"Video title");
    EXPECT_EQ(GetString(*store, prop::kGenre), u"Film");
  }
}

TEST(OggParser, StreamsCountedButNotFollowed) {
  OggStreamWriter skeleton(10);
  OggStreamWriter kate(11);
  OggStreamWriter unknown(12);
  std::vector<uint8_t> file =
      skeleton.Page({Packet{'f', 'i', 's', 'h', 'e', 'a', 'd', 0, 3, 0}}, 0);
  Append(&file, kate.Page({Packet{0x80, 'k', 'a', 't', 'e', 0, 0, 0, 1}}, 0));
  Append(&file, unknown.Page({Packet{'X', 'Y', 'Z'}}, 0));
  std::vector<uint8_t> vorbis = VorbisFile();
  Append(&file, vorbis);  // its first page is a beginning-of-stream page too
  auto store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kSubtitleStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 0u);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);

  // Only streams that are not audio or video: not a file to describe.
  OggStreamWriter subtitles(13);
  EXPECT_EQ(Parse(subtitles.Page({Packet{0x80, 'k', 'a', 't', 'e', 0, 0, 0}}, 0)), nullptr);
  EXPECT_EQ(Parse(std::vector<uint8_t>{'O', 'g', 'g', 'S'}), nullptr);
  EXPECT_EQ(Parse({}), nullptr);
}

TEST(OggParser, DamagedPages) {
  std::vector<uint8_t> good = VorbisFile();
  OggPage first;
  ASSERT_TRUE(ParseOggPage(good.data(), good.size(), &first));
  OggPage second;
  ASSERT_TRUE(ParseOggPage(good.data() + first.size, good.size() - first.size, &second));
  const size_t comment_page = first.size;
  const size_t data_page = comment_page + second.size;
  OggPage third;
  ASSERT_TRUE(ParseOggPage(good.data() + data_page, good.size() - data_page, &third));
  const size_t last_page = data_page + third.size;

  // The identification page: the only stream is gone.
  std::vector<uint8_t> file = good;
  test::BreakCrc(&file, 0);
  EXPECT_EQ(Parse(file), nullptr);

  // The header page: no tags, and the stream is taken to start at 0.
  file = good;
  test::BreakCrc(&file, comment_page);
  auto store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(GetString(*store, prop::kTitle).has_value());
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);

  // The last page: the end is the page before it.
  file = good;
  test::BreakCrc(&file, last_page);
  store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 4096u * 1000 / 44100);

  // Bytes that are no page between two pages: the walk finds the next.
  file = good;
  file.insert(file.begin() + static_cast<long>(comment_page), 300, 'x');
  store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Tone");
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
}

TEST(OggParser, LostPagesBeforeTheStart) {
  // The page sequence skips a number between the headers and the first
  // data page: the start cannot be known, and is taken as 0.
  OggStreamWriter s(3);
  std::vector<uint8_t> file = s.Page({test::OpusHeadPacket(1, 0)}, 0);
  Append(&file, s.Page({test::CommentPacket("OpusTags", {})}, 0));
  s.SkipSequence();
  Append(&file, s.Page(Repeat(test::Opus20ms(), 10), 96000 + 9600));
  Append(&file, s.Page(Repeat(test::Opus20ms(), 10), 96000 + 19200, test::kLast));
  auto store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), (96000u + 19200) / 48);
}

TEST(OggParser, ChainedLinksAddUp) {
  // A Vorbis link of 1 s, then an Opus link of 1 s, then a Vorbis link
  // that reuses the first link's serial number (0.5 s).
  std::vector<uint8_t> file = VorbisFile();
  Append(&file, OpusFile(312, 9600, 48312));
  VorbisOptions again;
  again.last_granule = 22050;
  Append(&file, VorbisFile(again));
  auto store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_VORBIS);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 2500u);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Vorbis");
}

// The offsets of the pages of a file built in code.
std::vector<size_t> PageOffsets(const std::vector<uint8_t>& file) {
  std::vector<size_t> offsets;
  OggPage page;
  for (size_t at = 0; ParseOggPage(file.data() + at, file.size() - at, &page); at += page.size) {
    offsets.push_back(at);
  }
  return offsets;
}

TEST(OggParser, DamagedPagesOfTheEndRead) {
  // Three links of 1 s, 1 s and 0.5 s; the Opus link has a page between
  // its first and last data pages. The end read holds them all.
  std::vector<uint8_t> good = VorbisFile();
  OggStreamWriter opus(0x0505);
  Append(&good, opus.Page({test::OpusHeadPacket(2, 312, 44100)}, 0));
  Append(&good, opus.Page({test::CommentPacket("OpusTags", {})}, 0));
  Append(&good, opus.Page(Repeat(test::Opus20ms(), 10), 9600));
  Append(&good, opus.Page(Repeat(test::Opus20ms(), 20), 28800));
  Append(&good, opus.Page(Repeat(test::Opus20ms(), 20), 48312, test::kLast));
  VorbisOptions third;
  third.last_granule = 22050;
  Append(&good, VorbisFile(third));
  const std::vector<size_t> pages = PageOffsets(good);
  ASSERT_EQ(pages.size(), 13u);
  struct Case {
    size_t page;
    uint32_t duration;
  };
  const Case cases[] = {
      {3, 4096 * 1000 / 44100 + 1000 + 500},  // the first link's end: the page before
      {4, 1000 + 500},                        // the Opus link's first page: no such link
      {6, 2500},                              // its first data page: its start taken as 0
      {7, 2500},                              // a page between: nothing it holds is used
      {8, 1000 + (28800 - 312) / 48 + 500},   // its last page: the end is the page before
      {10, 2500},                             // the third link's headers: its start is 0
      {12, 1000 + 1000 + 4096 * 1000 / 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<uint8_t> file = good;
    test::BreakCrc(&file, pages[c.page]);
    auto store = Parse(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetU32(*store, prop::kDuration), c.duration);
  }

  // The same with a third link (a serial number of its own) of five steps
  // of the end read: the pages of the first two lie beyond the bytes the
  // end read holds at once, and the ones it uses are read again.
  VorbisOptions far_third;
  far_third.serial = 0x3333;
  const std::vector<uint8_t> third_start = VorbisFile(far_third);
  std::vector<uint8_t> far(good.begin(), good.begin() + static_cast<long>(pages[9]));
  far.insert(far.end(), third_start.begin(),
             third_start.begin() + static_cast<long>(PageOffsets(third_start)[3]));
  OggStreamWriter third_link(far_third.serial);
  for (int page = 0; page < 3; ++page) third_link.SkipSequence();
  Packet long_packet(5 * kOggTailStep, 0xAA);
  long_packet[0] = 0x02;
  Append(&far, third_link.LongPacket(long_packet, 11025));
  Append(&far, third_link.Page(Repeat(test::VorbisLong(), 40), 22050, test::kLast));
  const std::vector<size_t> far_pages = PageOffsets(far);
  const Case far_cases[] = {
      {3, 4096 * 1000 / 44100 + 1000 + 500},
      {4, 1000 + 500},
      {8, 1000 + (28800 - 312) / 48 + 500},
      {10, 2500},
      {far_pages.size() - 1, 1000 + 1000 + 11025 * 1000 / 44100},
  };
  for (const Case& c : far_cases) {
    SCOPED_TRACE(c.page);
    std::vector<uint8_t> file = far;
    test::BreakCrc(&file, far_pages[c.page]);
    auto store = Parse(file);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetU32(*store, prop::kDuration), c.duration);
  }
}

// A Vorbis stream, then filler pages of a stream that is not followed,
// so that the Vorbis stream's last page lies filler bytes before the end.
std::vector<uint8_t> FileWithFillerAfterTheEnd(size_t filler) {
  OggStreamWriter other(99);
  std::vector<uint8_t> file = VorbisFile();
  std::vector<uint8_t> with_other = other.Page({Packet{'X', 'Y'}}, 0);
  with_other.insert(with_other.end(), file.begin(), file.end());
  Packet chunk(255 * 200, 0x11);
  while (with_other.size() < file.size() + filler) Append(&with_other, other.Page({chunk}, 1));
  return with_other;
}

TEST(OggParser, TheEndIsReadBackInStepsToItsLimit) {
  // Found two steps back, and not found past the limit.
  auto store = Parse(FileWithFillerAfterTheEnd(3 * kOggTailStep));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 1);
  store = Parse(FileWithFillerAfterTheEnd(kMaxOggTailBytes + kOggTailStep));
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(GetU32(*store, prop::kDuration).has_value());
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 0);
}

TEST(OggParser, CommentPacketLongerThanWhatIsKept) {
  // Tags, then a picture field of 1.5 MiB, over many pages: the tags come
  // through, and the setup header after it gives the modes that place the
  // late start.
  std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(1536 * 1024, 'A');
  OggStreamWriter s(5);
  std::vector<uint8_t> file = s.Page({test::VorbisIdentificationPacket(1, 44100)}, 0);
  Append(&file, s.LongPacket(test::CommentPacket("\x03vorbis", {"TITLE=Long", picture}, true), 0));
  Append(&file, s.Page({test::VorbisSetupPacket()}, 0));
  Append(&file, s.Page(Repeat(test::VorbisLong(), 5), 100000));
  Append(&file, s.Page(Repeat(test::VorbisLong(), 40), 144100, test::kLast));
  test::VectorSource source(file);
  ByteReader reader(&source);
  auto store = std::make_unique<PropertyStore>();
  OggParser parser(&reader, store.get());
  ASSERT_EQ(parser.Parse(), kOk);
  // The pages past what is kept are passed over by their lacing values.
  EXPECT_LT(source.bytes_read, file.size() - 300 * 1024);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Long");
  EXPECT_EQ(GetI32(*store, prop::kHasCoverArt), 1);
  EXPECT_EQ(GetU32(*store, prop::kDuration), (144100u - 95904) * 1000 / 44100);
}

// A value far longer than a page before the title, for each codec that
// carries comments (FLAC: a picture block of its own before the comment
// block); the end of the stream lies one second after its start.
enum class LongValue { kVorbisLyrics, kOpusPicture, kTheoraLyrics, kFlacPicture };

std::vector<uint8_t> FileWithALongValue(LongValue kind) {
  const std::string lyrics = "LYRICS=" + std::string(900 * 1024, 'L');
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(900 * 1024, 'A');
  const std::vector<std::string> tags = {kind == LongValue::kOpusPicture ? picture : lyrics,
                                         "TITLE=After"};
  OggStreamWriter s(3);
  std::vector<uint8_t> file;
  switch (kind) {
    case LongValue::kVorbisLyrics:
      file = s.Page({test::VorbisIdentificationPacket(1, 44100)}, 0);
      Append(&file, s.LongPacket(test::CommentPacket("\x03vorbis", tags, true), 0));
      Append(&file, s.Page({test::VorbisSetupPacket()}, 0));
      Append(&file, s.Page(Repeat(test::VorbisLong(), 5), 4096));
      Append(&file, s.Page(Repeat(test::VorbisLong(), 40), 44100, test::kLast));
      break;
    case LongValue::kOpusPicture:
      file = s.Page({test::OpusHeadPacket(2, 312, 44100)}, 0);
      Append(&file, s.LongPacket(test::CommentPacket("OpusTags", tags), 0));
      Append(&file, s.Page(Repeat(test::Opus20ms(), 10), 9600));
      Append(&file, s.Page(Repeat(test::Opus20ms(), 40), 48312, test::kLast));
      break;
    case LongValue::kTheoraLyrics: return TheoraVorbisFile(1, {lyrics, "TITLE=After"});
    case LongValue::kFlacPicture: {
      file = s.Page({test::FlacMappingPacket(48000, 2, 16, 0, 2)}, 0);
      test::ByteWriter block;
      block.U8(6).U24BE(900 * 1024).Zeros(900 * 1024);
      Append(&file, s.LongPacket(block.Take(), 0));
      test::ByteWriter comments;
      comments.U8(0x80 | 4).U24BE(0).Bytes(test::CommentBlock("libFLAC", {"TITLE=After"}));
      std::vector<uint8_t> packet = comments.Take();
      packet[3] = static_cast<uint8_t>(packet.size() - 4);
      Append(&file, s.Page({packet}, 0));
      Append(&file, s.Page(Repeat(test::FlacFrame4096(), 3), 4096 * 3));
      Append(&file, s.Page(Repeat(test::FlacFrame4096(), 9), 48000, test::kLast));
      break;
    }
  }
  return file;
}

TEST(OggParser, LongValuesArePassedOverByTheirPages) {
  // The pages inside the long value are neither read nor checked: a
  // damaged one there changes nothing.
  for (LongValue kind : {LongValue::kVorbisLyrics, LongValue::kOpusPicture,
                         LongValue::kTheoraLyrics, LongValue::kFlacPicture}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::vector<uint8_t> file = FileWithALongValue(kind);
    size_t offset = 0;
    OggPage page;
    for (int n = 0; n < 6; ++n) {
      ASSERT_TRUE(ParseOggPageLayout(file.data() + offset, file.size() - offset, &page));
      offset += page.size;
    }
    for (bool damaged : {false, true}) {
      std::vector<uint8_t> bytes = file;
      if (damaged) test::BreakCrc(&bytes, offset);
      test::VectorSource source(bytes);
      ByteReader reader(&source);
      PropertyStore store;
      OggParser parser(&reader, &store);
      ASSERT_EQ(parser.Parse(), kOk);
      // The packet's first page, the title's, and a step of the end.
      EXPECT_LT(source.bytes_read, 160u * 1024);
      EXPECT_EQ(GetString(store, prop::kTitle), u"After");
      EXPECT_EQ(GetI32(store, prop::kHasCoverArt).has_value(),
                kind == LongValue::kOpusPicture || kind == LongValue::kFlacPicture);
      EXPECT_EQ(GetU32(store, prop::kDuration).has_value(), true);
    }
  }
}

TEST(OggParser, ManyStreamsAreCountedWithoutBeingKept) {
  std::vector<uint8_t> file;
  for (uint32_t serial = 1; serial <= 40; ++serial) {
    OggStreamWriter s(serial);
    Append(&file, s.Page({test::OpusHeadPacket(1, 0)}, 0));
  }
  auto store = Parse(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 40u);
}

TEST(OggParser, SourcesThatDoNotKnowTheirSize) {
  // The headers are read for as long as the source delivers; only the end
  // (and so the duration) needs the size.
  test::VectorSource source(VorbisFile());
  source.ReportSize(0);
  ByteReader reader(&source);
  PropertyStore store;
  OggParser parser(&reader, &store);
  ASSERT_EQ(parser.Parse(), kOk);
  EXPECT_EQ(GetString(store, prop::kTitle), u"Tone");
  EXPECT_FALSE(GetU32(store, prop::kDuration).has_value());
}

// Every cut of a file through its headers and pages: the parser accepts
// once the identification page is whole, and never reads past what it has.
TEST(OggParser, CutsAtEveryByteOfTheHeaders) {
  std::vector<uint8_t> whole = TheoraVorbisFile(1);
  OggPage first;
  ASSERT_TRUE(ParseOggPage(whole.data(), whole.size(), &first));
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    for (bool claim_whole : {false, true}) {
      test::VectorSource source(bytes);
      if (claim_whole) source.ReportSize(whole.size());
      ByteReader reader(&source);
      PropertyStore store;
      OggParser parser(&reader, &store);
      int32_t result = parser.Parse();
      EXPECT_EQ(result == kOk, cut >= first.size);
      if (result == kOk) {
        EXPECT_EQ(GetU32(store, prop::kContainerSubtype), KVO_SUBTYPE_OGG_THEORA);
      }
    }
  }
}

}  // namespace
}  // namespace klarvo
