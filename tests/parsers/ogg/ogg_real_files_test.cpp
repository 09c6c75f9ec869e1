// Files written by ffmpeg, sox, oggenc, opusenc and GStreamer
// (tests/data/ogg, make.sh there): each reports what ffprobe and mediainfo
// report for it (durations within 20 ms), through the parser, through the
// open call by name and as a stream without a hint; and every cut at a
// page boundary or inside the first pages opens or fails cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "klarvo/klarvo.h"
#include "parsers/ogg/ogg_page.h"
#include "parsers/ogg/ogg_parser.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::GetAudioFormat;
using test::GetDouble;
using test::GetI32;
using test::GetString;
using test::GetU16;
using test::GetU32;

struct Video {
  uint16_t width;
  uint16_t height;
  double fps;
  double aspect;
  uint32_t frames;
};

struct RealFile {
  const char* name;
  uint32_t subtype;
  const char16_t* codec;
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  uint32_t duration_ms;    // ours
  uint32_t peer_duration;  // ffprobe's
  std::optional<uint32_t> bitrate;
  std::vector<std::pair<PropertyId, std::u16string>> tags;
  std::optional<Video> video;
  bool cover;
};

const std::vector<std::pair<PropertyId, std::u16string>> kFfmpegTags = {
    {prop::kTitle, u"FF_Title"},    {prop::kAuthor, u"FF_Artist"}, {prop::kAlbum, u"FF_Album"},
    {prop::kGenre, u"Ambient"},     {prop::kDate, u"2019"},        {prop::kTrack, u"3/12"},
    {prop::kComment, u"FF_comment"}};

// Bit rates: the identification header's nominal rate; without one (Opus,
// FLAC, some Speex), the file's size over the duration.
const RealFile kRealFiles[] = {
    // Two links: 9600 samples at 32 kHz, then 3200 at 16 kHz. ffprobe reads
    // the second link's last granule position at the first link's rate
    // (0.1 s); mediainfo gives the first link alone (0.3 s).
    {"chained_vorbis.ogg",
     800,
     u"Vorbis",
     32000,
     1,
     0,
     500,
     500,
     72000,
     {{prop::kTitle, u"First Link"}},
     std::nullopt,
     false},
    {"ffmpeg_flac_stereo_22050.oga", 802, u"FLAC", 22050, 2, 16, 300, 300, 64853, kFfmpegTags,
     std::nullopt, false},
    {"ffmpeg_theora_vorbis.ogv", 804, u"Vorbis", 44100, 1, 0, 400, 400, 64000, kFfmpegTags,
     Video{64, 48, 25.0, 16.0 / 9.0, 10}, false},
    {"ffmpeg_vorbis_stereo_44100.ogg", 800, u"Vorbis", 44100, 2, 0, 500, 500, 96000, kFfmpegTags,
     std::nullopt, false},
    {"gst_flac_stereo_32000.oga",
     802,
     u"FLAC",
     32000,
     2,
     16,
     500,
     500,
     121488,
     {{prop::kComment, u"audiotest wave"}},
     std::nullopt,
     false},
    {"gst_theora_vorbis.ogv",
     804,
     u"Vorbis",
     44100,
     2,
     0,
     400,
     400,
     112000,
     {{prop::kComment, u"audiotest wave"},
      {prop::kEncoder, u"Xiph.Org libtheora 1.1 20090822 (Thusnelda)"}},
     Video{80, 64, 20.0, 1.25, 8},
     false},
    {"gst_vorbis_stereo_48000.ogg",
     800,
     u"Vorbis",
     48000,
     2,
     0,
     500,
     500,
     112000,
     {{prop::kTitle, u"Gst Title"},
      {prop::kAuthor, u"Gst Artist"},
      {prop::kComment, u"audiotest wave"}},
     std::nullopt,
     false},
    {"oggenc_stereo_44100_tags.ogg",
     800,
     u"Vorbis",
     44100,
     2,
     0,
     700,
     700,
     96000,
     {{prop::kTitle, u"Ogg Title"},
      {prop::kAuthor, u"Ogg Artist"},
      {prop::kAlbum, u"Ogg Album"},
      {prop::kTrack, u"5/10"},
      {prop::kDate, u"2020"},
      {prop::kGenre, u"Rock"},
      {prop::kAlbumArtist, u"Ogg Album Artist"},
      {prop::kComposer, u"Ogg Composer"},
      {prop::kEncoder, u"Xiph.Org libVorbis I 20200704 (Reducing Environment)"}},
     std::nullopt,
     false},
    {"sox_vorbis_mono_22050.ogg",
     800,
     u"Vorbis",
     22050,
     1,
     0,
     600,
     600,
     40222,
     {{prop::kComment, u"Processed by SoX"}},
     std::nullopt,
     false},
    // Opus: ffprobe leaves the 312 samples of pre-skip in (6.5 ms).
    {"ffmpeg_opus_mono_44100.opus",
     801,
     u"Opus",
     48000,
     1,
     0,
     400,
     406,
     40480,
     {{prop::kEncoder, u"Lavc59.37.100 libopus"}},
     std::nullopt,
     false},
    {"ffmpeg_opus_stereo_48000.opus", 801, u"Opus", 48000, 2, 0, 500, 506, 87008, kFfmpegTags,
     std::nullopt, false},
    {"gst_opus_mono_48000.opus",
     801,
     u"Opus",
     48000,
     1,
     0,
     200,
     206,
     84840,
     {{prop::kComment, u"audiotest wave"}},
     std::nullopt,
     false},
    {"opusenc_stereo_44100_picture.opus",
     801,
     u"Opus",
     48000,
     2,
     0,
     700,
     706,
     82925,
     {{prop::kTitle, u"Opus Title"},
      {prop::kAuthor, u"Opus Artist"},
      {prop::kAlbum, u"Opus Album"},
      {prop::kDate, u"2022"},
      {prop::kTrack, u"2/4"},
      {prop::kEncoder, u"opusenc from opus-tools 0.2"}},
     std::nullopt,
     true},
    // 25 packets of 320 samples end at 7857: 143 samples before 0 are
    // trimmed. ffprobe counts them (0.5 s from -0.009 s); mediainfo 0.491 s.
    // A 12 KB cover, the title after it. The peers' 307
    // ms count the pre-skip; the bit rate is the file's, cover included.
    {"opusenc_mono_48000_cover.opus",
     801,
     u"Opus",
     48000,
     1,
     0,
     300,
     306,
     509760,
     {{prop::kTitle, u"After Cover"}, {prop::kEncoder, u"opusenc from opus-tools 0.2"}},
     std::nullopt,
     true},
    // The cover as a PICTURE block of its own.
    {"flac_ogg_mono_44100_cover.oga",
     802,
     u"FLAC",
     44100,
     1,
     16,
     300,
     300,
     746640,
     {{prop::kTitle, u"Ogg Flac Cover"}, {prop::kEncoder, u"reference libFLAC 1.4.2 20221022"}},
     std::nullopt,
     true},
    // 20 000 characters of lyrics before the title.
    {"vorbiscomment_lyrics.ogg",
     800,
     u"Vorbis",
     22050,
     1,
     0,
     400,
     400,
     24000,
     {{prop::kTitle, u"After Lyrics"},
      {prop::kEncoder, u"Xiph.Org libVorbis I 20200704 (Reducing Environment)"}},
     std::nullopt,
     false},
    {"ffmpeg_speex_mono_16000.spx", 803, u"Speex", 16000, 1, 0, 491, 500, 27800, kFfmpegTags,
     std::nullopt, false},
    {"gst_speex_mono_8000.spx",
     803,
     u"Speex",
     8000,
     1,
     0,
     1000,
     1000,
     17680,
     {{prop::kComment, u"audiotest wave"}},
     std::nullopt,
     false},
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string DataPath(const RealFile& f) { return test::TestDataPath(std::string("ogg/") + f.name); }

TEST(OggRealFiles, ReportWhatThePeersReport) {
  for (const RealFile& f : kRealFiles) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> bytes = ReadFile(DataPath(f));
    ASSERT_FALSE(bytes.empty());
    auto store = test::ParseWith<OggParser>(bytes);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetU32(*store, prop::kContainerSubtype), f.subtype);
    EXPECT_EQ(GetString(*store, prop::kAudioCodecName), f.codec);
    auto format = GetAudioFormat(*store);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->samplesPerSec, f.rate);
    EXPECT_EQ(format->channels, f.channels);
    EXPECT_EQ(format->bitsPerSample, f.bits);
    EXPECT_EQ(GetU32(*store, prop::kDuration), f.duration_ms);
    EXPECT_LE(std::abs(static_cast<int>(f.duration_ms) - static_cast<int>(f.peer_duration)), 20);
    EXPECT_EQ(GetU32(*store, prop::kAudioBitrate), f.bitrate);
    for (const auto& [id, text] : f.tags) EXPECT_EQ(GetString(*store, id), text) << id;
    EXPECT_EQ(GetI32(*store, prop::kHasCoverArt).has_value(), f.cover);
    EXPECT_EQ(GetI32(*store, prop::kHasVideo), f.video ? 1 : 0);
    if (f.video) {
      EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"Theora");
      EXPECT_EQ(GetU16(*store, prop::kPictureWidth), f.video->width);
      EXPECT_EQ(GetU16(*store, prop::kPictureHeight), f.video->height);
      EXPECT_EQ(GetDouble(*store, prop::kFrameRate), f.video->fps);
      EXPECT_DOUBLE_EQ(*GetDouble(*store, prop::kAspectRatio), f.video->aspect);
      EXPECT_EQ(GetU32(*store, prop::kFrameCount), f.video->frames);
    }
  }
}

TEST(OggRealFiles, OpenByNameAndAsAStreamWithoutHint) {
  for (const RealFile& f : kRealFiles) {
    SCOPED_TRACE(f.name);
    for (bool by_name : {true, false}) {
      test::VectorSource stream(ReadFile(DataPath(f)));
      KvoHandle handle =
          by_name ? KVO_OpenFile(test::ToUtf16(DataPath(f)).c_str()) : KVO_OpenStream(&stream, 0);
      ASSERT_NE(handle, nullptr) << by_name;
      KvoFileInfo info = {};
      EXPECT_EQ(KVO_GetFileInfo(handle, &info), KVO_S_OK);
      EXPECT_EQ(info.containerType, uint32_t{KVO_CONTAINER_OGG});
      EXPECT_EQ(info.containerSubtype, f.subtype);
      EXPECT_EQ(info.audioFormat.samplesPerSec, f.rate);
      EXPECT_EQ(info.noVideo, f.video ? 0u : 1u);
      KVO_Close(handle);
    }
  }
}

// Cuts at every page boundary and at every byte of the first 600 bytes,
// over a source that reports the cut size and over one that claims the
// whole file: the parser accepts once the first page is whole, and the
// codec it names never changes.
TEST(OggRealFiles, TruncatedFilesOpenOrFailCleanly) {
  for (const RealFile& f : kRealFiles) {
    std::vector<uint8_t> whole = ReadFile(DataPath(f));
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut <= 600 && cut <= whole.size(); ++cut) cuts.push_back(cut);
    OggPage page;
    for (size_t at = 0; ParseOggPage(whole.data() + at, whole.size() - at, &page);
         at += page.size) {
      cuts.push_back(at + page.size);
      cuts.push_back(at + page.size - 1);
    }
    OggPage first;
    ASSERT_TRUE(ParseOggPage(whole.data(), whole.size(), &first));
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string(f.name) + " cut at " + std::to_string(cut));
      std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      for (bool claim_whole : {false, true}) {
        test::VectorSource source(bytes);
        if (claim_whole) source.ReportSize(whole.size());
        ByteReader reader(&source);
        PropertyStore store;
        OggParser parser(&reader, &store);
        bool accepted = parser.Parse() == kOk;
        EXPECT_EQ(accepted, cut >= first.size);
        if (accepted) {
          EXPECT_EQ(GetU32(store, prop::kContainerSubtype), f.subtype);
        }
      }
    }
  }
}

}  // namespace
}  // namespace klarvo
