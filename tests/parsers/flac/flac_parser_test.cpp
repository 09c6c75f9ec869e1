// The FLAC parser over files built in code: STREAMINFO at its limits, a
// stream without its total, ID3v2 tags in front, the metadata blocks that
// matter, blocks that run past the end, and cuts through the headers.
#include "parsers/flac/flac_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/codecs/xiph_fixtures.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::ByteWriter;
using test::GetAudioFormat;
using test::GetI32;
using test::GetString;
using test::GetU32;

// The defaults make one second of 16-bit stereo, 44100 samples at 44100 Hz, which is why tests
// that pass {} expect a duration of 1000 ms.
struct StreamInfo {
  uint32_t rate = 44100;
  uint8_t channels = 2;
  uint8_t bits = 16;
  uint64_t total = 44100;
};

// A block header and body; last marks the last metadata block.
void Block(ByteWriter* w, uint8_t type, const std::vector<uint8_t>& body, bool last) {
  // The top bit of the first byte is the last-block flag and the low seven bits are the type. The
  // 24-bit length leaves out these four header bytes, so a body has to stay below 16 MiB.
  w->U8(static_cast<uint8_t>((last ? 0x80 : 0) | type)).U24BE(static_cast<uint32_t>(body.size()));
  w->Bytes(body);
}

// Comes to exactly 34 bytes: two 16-bit block sizes, two 24-bit frame sizes left at 0 for unknown,
// the 64-bit packed word and a 16-byte MD5 of zeros. Offsets worked out in the tests below count
// on that length.
std::vector<uint8_t> StreamInfoBody(const StreamInfo& s) {
  ByteWriter w;
  w.U16BE(4096).U16BE(4096).U24BE(0).U24BE(0);
  // From the top, 20 bits of rate, 3 of channels less one, 5 of bits less one and 36 of total, so
  // stereo is stored as 1 and 16 bits as 15. Nothing is masked: a value too wide for its field, or
  // a channel or bit count of 0, would spill into the neighbouring fields.
  w.U64BE((uint64_t{s.rate} << 44) | (uint64_t{s.channels - 1u} << 41) |
          (uint64_t{s.bits - 1u} << 36) | s.total);
  w.Zeros(16);
  return w.Take();
}

// "fLaC", STREAMINFO, the given blocks, then audio bytes of frames.
std::vector<uint8_t> FlacFile(const StreamInfo& s,
                              const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& blocks,
                              size_t audio_bytes) {
  ByteWriter w;
  w.Text("fLaC");
  // With no further blocks STREAMINFO itself has to carry the last flag, or the parser would take
  // the frame bytes for another block header.
  Block(&w, 0, StreamInfoBody(s), blocks.empty());
  for (size_t i = 0; i < blocks.size(); ++i) {
    Block(&w, blocks[i].first, blocks[i].second, i + 1 == blocks.size());
  }
  // The two sync bytes count towards audio_bytes, so it must be at least 2; anything less would
  // wrap the unsigned subtraction into a huge fill.
  w.U16BE(0xFFF8).Fill(0x5A, audio_bytes - 2);
  return w.Take();
}

// The size is written syncsafe, seven bits to a byte, so 300 becomes 0, 0, 2, 44 (2 * 128 + 44).
// It covers only the body, and the whole tag is ten bytes longer for its header.
std::vector<uint8_t> Id3v2Tag(uint32_t size, uint8_t flags = 0) {
  ByteWriter w;
  w.Text("ID3").U8(4).U8(0).U8(flags);
  w.U8((size >> 21) & 0x7F).U8((size >> 14) & 0x7F).U8((size >> 7) & 0x7F).U8(size & 0x7F);
  // Flag 0x10 announces a ten-byte footer that the size field does not count, so a parser that
  // skips by size alone would land ten bytes short of "fLaC".
  w.Zeros(size + ((flags & 0x10) ? 10 : 0));
  return w.Take();
}

TEST(FlacParser, StreamInfoAndTheAudioAfterTheBlocks) {
  auto comments = test::CommentBlock("reference libFLAC 1.4.2",
                                     {"TITLE=Song", "TRACKNUMBER=2", "TRACKTOTAL=9"});
  std::vector<uint8_t> file =
      FlacFile({}, {{1, std::vector<uint8_t>(100)}, {4, comments}, {6, {1, 2, 3}}}, 20000);
  auto store = test::ParseWith<FlacParser>(file);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kContainerType), KVO_CONTAINER_FLAC);
  EXPECT_FALSE(GetU32(*store, prop::kContainerSubtype).has_value());
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"FLAC");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"flac");
  // 20000 bytes of frames over one second.
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 160000u);
  auto format = GetAudioFormat(*store);
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->formatTag, 0);
  EXPECT_EQ(format->channels, 2);
  EXPECT_EQ(format->samplesPerSec, 44100u);
  // The same rate as the bitrate above, in bytes: 160000 / 8.
  EXPECT_EQ(format->avgBytesPerSec, 20000u);
  EXPECT_EQ(format->bitsPerSample, 16);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"Song");
  EXPECT_EQ(GetString(*store, prop::kTrack), u"2/9");
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"reference libFLAC 1.4.2");
  // The picture body is three arbitrary bytes, so the flag has to come from the presence of the
  // block and not from a decoded picture.
  EXPECT_EQ(GetI32(*store, prop::kHasCoverArt), 1);
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 1);
  EXPECT_EQ(GetI32(*store, prop::kHasAudio), 1);
  EXPECT_EQ(GetI32(*store, prop::kHasVideo), 0);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 0u);
}

TEST(FlacParser, StreamInfoAtItsLimits) {
  // Eight channels, 32 bits and a total of 36 set bits fill their fields completely, so a wrong
  // shift or mask in the parser shows up in a neighbouring value.
  StreamInfo limits{655350, 8, 32, 0xFFFFFFFFFULL};
  auto store = test::ParseWith<FlacParser>(FlacFile(limits, {}, 16));
  ASSERT_NE(store, nullptr);
  // The product with 1000 needs 64 bits, while the result, 104859200 ms, fits the 32-bit property.
  EXPECT_EQ(GetU32(*store, prop::kDuration), static_cast<uint32_t>(0xFFFFFFFFFULL * 1000 / 655350));
  auto format = GetAudioFormat(*store);
  EXPECT_EQ(format->channels, 8);
  EXPECT_EQ(format->bitsPerSample, 32);
  EXPECT_EQ(format->samplesPerSec, 655350u);

  // The smallest: one sample of 4 bits at 1 Hz.
  store = test::ParseWith<FlacParser>(FlacFile({1, 1, 4, 1}, {}, 2));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  // Two frame bytes over one second: 2 * 8 = 16 bit/s.
  EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 16u);

  // A rate of 0: nothing is timed.
  store = test::ParseWith<FlacParser>(FlacFile({0, 1, 16, 1000}, {}, 2));
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(GetU32(*store, prop::kDuration).has_value());
}

TEST(FlacParser, WithoutTotalSamples) {
  // Written where the header could not be rewritten: no duration, no rate,
  // and seekable only through a seek table.
  test::ByteWriter seek;
  // Two seek points of 18 bytes each: sample number, byte offset and samples in the frame. A
  // sample number of all ones marks the second as a placeholder.
  seek.U64BE(0).U64BE(0).U16BE(4096).U64BE(~uint64_t{0}).U64BE(0).U16BE(0);
  std::vector<uint8_t> one_point = seek.Take();
  // Dropping the first 18 bytes leaves a table that holds nothing but the placeholder, which must
  // not count as a way to seek.
  std::vector<uint8_t> placeholder(one_point.begin() + 18, one_point.end());
  struct Case {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> blocks;
    int32_t seekable;
  };
  const Case cases[] = {{{}, 0}, {{{3, placeholder}}, 0}, {{{3, one_point}}, 1}};
  for (const Case& c : cases) {
    auto store = test::ParseWith<FlacParser>(FlacFile({48000, 2, 16, 0}, c.blocks, 5000));
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(GetU32(*store, prop::kDuration).has_value());
    EXPECT_FALSE(GetU32(*store, prop::kAudioBitrate).has_value());
    EXPECT_EQ(GetAudioFormat(*store)->avgBytesPerSec, 0u);
    EXPECT_EQ(GetI32(*store, prop::kSeekable), c.seekable);
  }
}

TEST(FlacParser, Id3v2TagsInFrontAreSkipped) {
  // 4410 samples at 44100 Hz last 100 ms, and 4410 frame bytes in that time give 352800 bit/s. Tag
  // bytes counted as audio would raise that figure.
  std::vector<uint8_t> flac = FlacFile({44100, 2, 16, 4410}, {}, 4410);
  struct Case {
    std::vector<std::vector<uint8_t>> tags;
    bool accepted;
  };
  const Case cases[] = {
      {{Id3v2Tag(0)}, true},
      {{Id3v2Tag(1000)}, true},
      {{Id3v2Tag(300, 0x10)}, true},               // with a footer
      {{Id3v2Tag(20), Id3v2Tag(0x0FFFFF)}, true},  // two, the second 1 MiB
      {{std::vector<uint8_t>{'I', 'D', '3', 4, 0, 0, 0, 0, 0x80, 0}}, false},  // not syncsafe
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    size_t tags = 0;
    for (const auto& tag : c.tags) {
      file.insert(file.end(), tag.begin(), tag.end());
      tags += tag.size();
    }
    file.insert(file.end(), flac.begin(), flac.end());
    auto store = test::ParseWith<FlacParser>(file);
    ASSERT_EQ(store != nullptr, c.accepted) << tags;
    // A rejected file has no store to look into.
    if (store == nullptr) continue;
    EXPECT_EQ(GetU32(*store, prop::kDuration), 100u);
    // The tags are not audio.
    EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), 4410u * 8 * 10);
  }
}

TEST(FlacParser, RejectedStarts) {
  std::vector<uint8_t> good = FlacFile({}, {}, 100);
  std::vector<uint8_t> not_streaminfo = good;
  // Byte 4 is the first block's header. The last flag stays set and only the type changes from 0
  // to 1.
  not_streaminfo[4] = 0x81;  // a PADDING block first
  std::vector<uint8_t> short_streaminfo = good;
  // Byte 7 is the low byte of the 24-bit length, one short of the 34 that STREAMINFO needs.
  short_streaminfo[7] = 33;
  std::vector<uint8_t> marker = good;
  marker[0] = 'F';
  for (const auto& file : {not_streaminfo, short_streaminfo, marker}) {
    EXPECT_EQ(test::ParseWith<FlacParser>(file), nullptr);
  }
  // A longer STREAMINFO block is read for its first 34 bytes.
  ByteWriter w;
  // The six zeros make up the declared 40 bytes, so the frame sync still follows directly after
  // the block.
  w.Text("fLaC").U8(0x80).U24BE(40).Bytes(StreamInfoBody({})).Zeros(6).U16BE(0xFFF8);
  auto store = test::ParseWith<FlacParser>(w.Take());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
}

TEST(FlacParser, BlocksThatRunPastTheEnd) {
  // The walk stops: what STREAMINFO says stands, the audio is unknown.
  ByteWriter w;
  w.Text("fLaC");
  Block(&w, 0, StreamInfoBody({}), false);
  // The block claims 16777215 bytes where 100 follow, so no start of the audio can be worked out
  // and no bitrate given.
  w.U8(0x81).U24BE(0xFFFFFF).Zeros(100);
  auto store = test::ParseWith<FlacParser>(w.Take());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 1000u);
  EXPECT_FALSE(GetU32(*store, prop::kAudioBitrate).has_value());
  // A comment block cut by the end of the file is not read.
  ByteWriter cut;
  cut.Text("fLaC");
  Block(&cut, 0, StreamInfoBody({}), false);
  auto comments = test::CommentBlock("v", {"TITLE=Whole", "ARTIST=Cut off"});
  cut.U8(0x84).U24BE(static_cast<uint32_t>(comments.size()));
  // Only the tail of ARTIST is missing. TITLE is there in full, so its absence below shows that
  // the block is dropped as a whole.
  cut.Bytes(comments.data(), comments.size() - 3);
  store = test::ParseWith<FlacParser>(cut.Take());
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(GetString(*store, prop::kTitle).has_value());
}

TEST(FlacParser, LongValuesAndPicturesArePassedOver) {
  // Lyrics of 900 KiB before the title, and a picture block as long: the
  // bytes of neither are handed out.
  const std::string lyrics = "LYRICS=" + std::string(900 * 1024, 'L');
  const std::vector<uint8_t> comments = test::CommentBlock("v", {lyrics, "TITLE=After"});
  const std::vector<uint8_t> file =
      FlacFile({}, {{4, comments}, {6, std::vector<uint8_t>(900 * 1024, 0)}}, 1000);
  {
    // The source is built by hand here, as its count of bytes read is needed after the parse.
    test::VectorSource source(file);
    ByteReader reader(&source);
    PropertyStore store;
    FlacParser parser(&reader, &store);
    ASSERT_EQ(parser.Parse(), kOk);
    // The two long bodies alone exceed 1.8 MB, so the bound holds only if both are skipped and not
    // read through.
    EXPECT_LT(source.bytes_read, 32u * 1024);
    EXPECT_EQ(GetString(store, prop::kTitle), u"After");
    EXPECT_EQ(GetI32(store, prop::kHasCoverArt), 1);
  }
  // A source that holds less than it says: what it delivers decides, as
  // for a block read whole.
  const size_t comments_at = 4 + 4 + 34 + 4;
  // Ahead of the lyrics lie the vendor length, the one-byte vendor "v", the comment count and the
  // length of the lyrics.
  const size_t lyrics_end = comments_at + 4 + 1 + 4 + 4 + lyrics.size();
  // The cuts fall inside the lyrics, one byte before their end, exactly at their end, and after
  // the title's 4-byte length and the 11 bytes of "TITLE=After". Only the last one delivers a
  // title.
  const struct {
    size_t cut;
    bool title;
  } cases[] = {{lyrics_end - 1000, false},
               {lyrics_end - 1, false},
               {lyrics_end, false},
               {lyrics_end + 4 + 11, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    test::VectorSource source(
        std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(c.cut)));
    // With the full size claimed, the block seems to fit and the parser finds the shortage only
    // when it reads.
    source.ReportSize(file.size());
    ByteReader reader(&source);
    PropertyStore store;
    FlacParser parser(&reader, &store);
    ASSERT_EQ(parser.Parse(), kOk);
    EXPECT_EQ(GetString(store, prop::kTitle).has_value(), c.title);
    // The vendor text lies before every one of the cuts, so it is kept even when the comments
    // after it fail.
    EXPECT_EQ(GetString(store, prop::kEncoder), u"v");
  }
}

TEST(FlacParser, CutsAtEveryByteOfTheHeaders) {
  std::vector<uint8_t> whole = Id3v2Tag(30);
  std::vector<uint8_t> flac =
      FlacFile({}, {{4, test::CommentBlock("v", {"TITLE=T"})}, {6, std::vector<uint8_t>(50)}}, 64);
  whole.insert(whole.end(), flac.begin(), flac.end());
  // The 40 bytes of the tag, the marker, the block header and the body put the end of STREAMINFO
  // at byte 82.
  const size_t streaminfo_end = 40 + 4 + 4 + 34;
  // Zero gives an empty source and whole.size() the uncut file, so both ends are covered.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    for (bool claim_whole : {false, true}) {
      test::VectorSource source(bytes);
      if (claim_whole) source.ReportSize(whole.size());
      ByteReader reader(&source);
      PropertyStore store;
      FlacParser parser(&reader, &store);
      // STREAMINFO alone decides: a cut at 81 fails and one at 82 succeeds, whatever is lost after
      // it and whichever size the source reports.
      EXPECT_EQ(parser.Parse() == kOk, cut >= streaminfo_end) << cut;
    }
  }
}

}  // namespace
}  // namespace klarvo
