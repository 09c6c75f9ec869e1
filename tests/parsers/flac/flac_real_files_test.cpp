// Files written by ffmpeg, sox, flac and GStreamer (tests/data/flac,
// make.sh there): each reports what ffprobe and mediainfo report for it,
// through the parser, through the open call by name and as a stream
// without a hint; and every prefix of its headers opens or fails cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "klarvo/klarvo.h"
#include "parsers/flac/flac_parser.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::GetAudioFormat;
using test::GetI32;
using test::GetString;
using test::GetU32;

struct RealFile {
  const char* name;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  std::optional<uint32_t> duration_ms;
  // Frame bytes over the duration, as mediainfo gives it.
  std::optional<uint32_t> bitrate;
  std::vector<std::pair<PropertyId, std::u16string>> tags;
  bool cover;
};

const RealFile kRealFiles[] = {
    {"ffmpeg_s16_stereo_44100_tags.flac",
     44100,
     2,
     16,
     500,
     98960,
     {{prop::kTitle, u"FF Title"},
      {prop::kAuthor, u"FF Artist"},
      {prop::kAlbum, u"FF Album"},
      {prop::kGenre, u"Ambient"},
      {prop::kDate, u"2019-05-01"},
      {prop::kTrack, u"3/12"},
      {prop::kDisc, u"1/2"},
      {prop::kComment, u"FF comment"},  // written as DESCRIPTION
      {prop::kAlbumArtist, u"FF Album Artist"},
      {prop::kComposer, u"FF Composer"},
      {prop::kCopyright, u"FF Copyright"},
      {prop::kEncoder, u"Lavf59.27.100"}},
     true},
    // A 20 KB cover and 20 000 characters of lyrics before the title.
    {"flac_s16_mono_22050_cover_lyrics.flac",
     22050,
     1,
     16,
     400,
     106820,
     {{prop::kTitle, u"After Lyrics"}, {prop::kEncoder, u"reference libFLAC 1.4.2 20221022"}},
     true},
    {"ffmpeg_s24_mono_96000.flac",
     96000,
     1,
     24,
     250,
     202048,
     {{prop::kEncoder, u"Lavf59.27.100"}},
     false},
    // Encoded from a pipe: the total stays 0, and neither peer has a
    // duration either.
    {"flac_pipe_no_total.flac",
     48000,
     2,
     16,
     std::nullopt,
     std::nullopt,
     {{prop::kEncoder, u"reference libFLAC 1.4.2 20221022"}},
     false},
    {"flac_s16_stereo_48000_tags.flac",
     48000,
     2,
     16,
     600,
     275373,
     {{prop::kTitle, u"Flac Title"},
      {prop::kAuthor, u"Flac Artist"},
      {prop::kAlbum, u"Flac Album"},
      {prop::kTrack, u"7/9"},  // TRACKNUMBER 7 with TRACKTOTAL 9
      {prop::kDate, u"2021"},
      {prop::kComment, u"Flac description"},
      {prop::kEncoder, u"reference libFLAC 1.4.2 20221022"}},
     true},
    // 8816 samples: 199.9 ms. mediainfo's 157840 bit/s divides by its
    // rounded 0.200 s; the bytes (3946 of frames after a 1054-byte ID3v2
    // tag) over 8816 / 44100 s give 157911.
    {"gst_id3v2_mono_44100.flac",
     44100,
     1,
     16,
     199,
     157911,
     {{prop::kTitle, u"Id3 Title"}, {prop::kComment, u"audiotest wave"}},
     false},
    {"gst_s16_stereo_32000_tags.flac",
     32000,
     2,
     16,
     500,
     117664,
     {{prop::kTitle, u"Gst Title"},
      {prop::kAuthor, u"Gst Artist"},
      {prop::kAlbum, u"Gst Album"},
      {prop::kGenre, u"Gst Genre"},
      {prop::kComment, u"audiotest wave"}},
     false},
    {"sox_s16_6ch_22050.flac",
     22050,
     6,
     16,
     300,
     446693,
     {{prop::kComment, u"Processed by SoX"}},
     false},
    {"sox_s8_mono_8000.flac",
     8000,
     1,
     8,
     400,
     22840,
     {{prop::kComment, u"Processed by SoX"}},
     false},
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string DataPath(const RealFile& f) {
  return test::TestDataPath(std::string("flac/") + f.name);
}

TEST(FlacRealFiles, ReportWhatThePeersReport) {
  for (const RealFile& f : kRealFiles) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes = ReadFile(DataPath(f));
    ASSERT_FALSE(bytes.empty());
    auto store = test::ParseWith<FlacParser>(bytes);
    ASSERT_NE(store, nullptr);
    auto format = GetAudioFormat(*store);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->samplesPerSec, f.rate);
    EXPECT_EQ(format->channels, f.channels);
    EXPECT_EQ(format->bitsPerSample, f.bits);
    EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"FLAC");
    EXPECT_EQ(GetU32(*store, prop::kDuration), f.duration_ms);
    EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), f.bitrate);
    for (const auto& [id, text] : f.tags) EXPECT_EQ(GetString(*store, id), text) << id;
    EXPECT_EQ(GetI32(*store, prop::kHasCoverArt).has_value(), f.cover);
  }
}

TEST(FlacRealFiles, OpenByNameAndAsAStreamWithoutHint) {
  for (const RealFile& f : kRealFiles) {
    SCOPED_TRACE(f.name);
    for (bool by_name : {true, false}) {
      test::VectorSource stream(ReadFile(DataPath(f)));
      KvoHandle handle =
          by_name ? KVO_OpenFile(test::ToUtf16(DataPath(f)).c_str()) : KVO_OpenStream(&stream, 0);
      ASSERT_NE(handle, nullptr) << by_name;
      KvoFileInfo info = {};
      EXPECT_EQ(KVO_GetFileInfo(handle, &info), KVO_S_OK);
      EXPECT_EQ(info.containerType, uint32_t{KVO_CONTAINER_FLAC});
      EXPECT_EQ(info.audioFormat.samplesPerSec, f.rate);
      EXPECT_EQ(info.noVideo, 1u);
      EXPECT_EQ(std::u16string(info.audioCodecName), u"FLAC");
      KVO_Close(handle);
    }
  }
}

// Every prefix of each file's headers (the ID3v2 tag, the metadata blocks
// and the first frame bytes), over a source that reports the cut size and
// over one that claims the whole file.
TEST(FlacRealFiles, TruncatedHeadersOpenOrFailCleanly) {
  for (const RealFile& f : kRealFiles) {
    std::vector<uint8_t> whole = ReadFile(DataPath(f));
    const size_t limit = std::min<size_t>(whole.size(), 1400);
    for (size_t cut = 0; cut <= limit; ++cut) {
      SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      for (bool claim_whole : {false, true}) {
        test::VectorSource source(bytes);
        if (claim_whole) source.ReportSize(whole.size());
        ByteReader reader(&source);
        PropertyStore store;
        FlacParser parser(&reader, &store);
        if (parser.Parse() != kOk) continue;
        EXPECT_EQ(GetAudioFormat(store)->samplesPerSec, f.rate);
      }
    }
  }
}

}  // namespace
}  // namespace klarvo
