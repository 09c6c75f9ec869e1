// Files written by ffmpeg, GStreamer's matroskamux and webmmux, and
// mkvmerge (tests/data/matroska/make.sh), opened by name through the public
// interface. The values are those ffprobe and mediainfo report for them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/property_ids.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

struct RealFile {
  const char* name;
  uint32_t subtype;
  uint32_t durationMs;
  std::optional<std::u16string> videoCodec;
  uint16_t width, height;
  double frameRate;
  std::optional<std::u16string> audioCodec;
  uint16_t channels;
  uint32_t sampleRate;
  bool seekable;
  // The codec identifiers: RFC 6381 strings from the codec private data
  // (ffprobe's profile and level), else the CodecID as stored.
  std::optional<std::u16string> videoId, audioId;
};

const RealFile kFiles[] = {
    {"ffmpeg_h264_aac.mkv", 700, 423, u"H.264 High", 64, 48, 25.0, u"MPEG-4 AAC LC", 2, 44100, true,
     u"avc1.64000A", u"mp4a.40.2"},
    {"ffmpeg_h265_ac3.mkv", 700, 422, u"H.265 Main", 64, 64, 24.0, u"Dolby AC3", 2, 48000, true,
     u"hvc1.1.6.L30.90", u"ac-3"},
    {"ffmpeg_vp8_vorbis.webm", 701, 403, u"VP8", 64, 48, 25.0, u"Vorbis", 1, 44100, true, u"vp8",
     u"vorbis"},
    {"ffmpeg_vp9_opus.webm", 701, 408, u"VP9", 80, 60, 30000.0 / 1001, u"Opus", 2, 48000, true,
     u"vp9", u"opus"},
    {"ffmpeg_av1_opus.webm", 701, 408, u"AV1", 64, 48, 10.0, u"Opus", 1, 48000, true,
     u"av01.0.00M.08", u"opus"},
    {"ffmpeg_mpeg4_mp3.mkv", 700, 425, u"MPEG-4 Visual", 64, 48, 15.0, u"MPEG Layer-3", 1, 44100,
     true, u"mp4v.20.1", u"A_MPEG/L3"},
    {"ffmpeg_mpeg2_mp2.mkv", 700, 410, u"MPEG-2", 64, 48, 25.0, u"MPEG Layer-2", 1, 48000, true,
     u"V_MPEG2", u"A_MPEG/L2"},
    {"ffmpeg_wmv2_wmav2.mkv", 700, 446, u"WMV2", 64, 48, 25.0, u"Windows Media Audio", 1, 22050,
     true, u"WMV2", u"0x0161"},
    {"ffmpeg_theora.mkv", 700, 400, u"Theora", 64, 48, 25.0, std::nullopt, 0, 0, true, u"theora",
     std::nullopt},
    {"ffmpeg_flac_cover.mka", 700, 400, std::nullopt, 0, 0, 0, u"FLAC", 2, 44100, true,
     std::nullopt, u"flac"},
    {"ffmpeg_eac3.mka", 700, 416, std::nullopt, 0, 0, 0, u"Dolby E-AC3", 2, 48000, true,
     std::nullopt, u"ec-3"},
    {"ffmpeg_dts.mka", 700, 406, std::nullopt, 0, 0, 0, u"DTS", 2, 48000, true, std::nullopt,
     u"A_DTS"},
    {"ffmpeg_pcm.mka", 700, 400, std::nullopt, 0, 0, 0, u"PCM", 1, 16000, true, std::nullopt,
     u"A_PCM/INT/LIT"},
    {"ffmpeg_two_audio_subs.mkv", 700, 434, u"H.264 High", 64, 48, 25.0, u"MPEG-4 AAC LC", 1, 44100,
     true, u"avc1.64000A", u"mp4a.40.2"},
    // Written to a pipe: nothing to seek back to, so no Cues.
    {"ffmpeg_live.webm", 701, 400, u"VP8", 64, 48, 25.0, u"Opus", 1, 48000, false, u"vp8", u"opus"},
    {"ffmpeg_cues_front.mkv", 700, 423, u"H.264 High", 64, 48, 25.0, u"MPEG-4 AAC LC", 1, 44100,
     true, u"avc1.64000A", u"mp4a.40.2"},
    {"gst_h264_aac.mkv", 700, 400, u"H.264 High", 64, 48, 25.0, u"MPEG-4 AAC LC", 2, 48000, true,
     u"avc1.640014", u"mp4a.40.2"},
    {"gst_vp8_vorbis.webm", 701, 400, u"VP8", 64, 48, 25.0, u"Vorbis", 1, 44100, true, u"vp8",
     u"vorbis"},
    {"gst_opus_tags.mka", 700, 213, std::nullopt, 0, 0, 0, u"Opus", 2, 48000, true, std::nullopt,
     u"opus"},
    {"gst_mp3.mka", 700, 261, std::nullopt, 0, 0, 0, u"MPEG Layer-3", 2, 44100, true, std::nullopt,
     u"A_MPEG/L3"},
    {"mkvmerge_h264_aac.mkv", 700, 441, u"H.264 High", 64, 48, 25.0, u"MPEG-4 AAC LC", 2, 44100,
     true, u"avc1.64000A", u"mp4a.40.2"},
    {"mkvmerge_vp9_opus.webm", 701, 408, u"VP9", 80, 60, 30000.0 / 1001, u"Opus", 2, 48000, true,
     u"vp9", u"opus"},
    {"mkvmerge_tags_cover.mka", 700, 415, std::nullopt, 0, 0, 0, u"Dolby AC3", 2, 48000, true,
     std::nullopt, u"ac-3"},
};

KvoHandle Open(const std::string& name) {
  std::u16string path = ToUtf16(TestDataPath("matroska/" + name));
  return KVO_OpenFile(path.c_str());
}

const PropertyStore& Store(KvoHandle handle) { return *static_cast<const PropertyStore*>(handle); }

TEST(MatroskaRealFilesTest, ReportsWhatTheToolsWrote) {
  for (const RealFile& f : kFiles) {
    SCOPED_TRACE(f.name);
    KvoHandle handle = Open(f.name);
    ASSERT_NE(handle, nullptr);
    const PropertyStore& store = Store(handle);
    EXPECT_EQ(GetU32(store, prop::kContainerType), 270u);
    EXPECT_EQ(GetU32(store, prop::kContainerSubtype), f.subtype);
    EXPECT_EQ(GetU32(store, prop::kDuration), f.durationMs);
    EXPECT_EQ(GetI32(store, prop::kSeekable), f.seekable ? 1 : 0);
    EXPECT_EQ(GetI32(store, prop::kHasVideo), f.videoCodec ? 1 : 0);
    EXPECT_EQ(GetI32(store, prop::kHasAudio), f.audioCodec ? 1 : 0);
    EXPECT_EQ(GetString(store, prop::kVideoCodecName), f.videoCodec);
    EXPECT_EQ(GetString(store, prop::kAudioCodecName), f.audioCodec);
    EXPECT_EQ(GetString(store, prop::kVideoCodecId), f.videoId);
    EXPECT_EQ(GetString(store, prop::kAudioCodecId), f.audioId);
    if (f.videoCodec) {
      EXPECT_EQ(GetU16(store, prop::kPictureWidth), f.width);
      EXPECT_EQ(GetU16(store, prop::kPictureHeight), f.height);
      ASSERT_TRUE(GetDouble(store, prop::kFrameRate));
      EXPECT_NEAR(*GetDouble(store, prop::kFrameRate), f.frameRate, 1e-4);
    }
    if (f.audioCodec) {
      auto format = GetAudioFormat(store);
      ASSERT_TRUE(format);
      EXPECT_EQ(format->channels, f.channels);
      EXPECT_EQ(format->samplesPerSec, f.sampleRate);
    }
    KVO_Close(handle);
  }
}

TEST(MatroskaRealFilesTest, TagsAsTheWritersStoredThem) {
  // ffmpeg's -metadata: the title goes into the Info, the rest into one Tag.
  KvoHandle handle = Open("ffmpeg_flac_cover.mka");
  ASSERT_NE(handle, nullptr);
  const PropertyStore& ffmpeg = Store(handle);
  EXPECT_EQ(GetString(ffmpeg, prop::kTitle), u"Klarvo_Title");
  EXPECT_EQ(GetString(ffmpeg, prop::kAuthor), u"Klarvo_Artist");
  EXPECT_EQ(GetString(ffmpeg, prop::kAlbum), u"Klarvo_Album");
  EXPECT_EQ(GetString(ffmpeg, prop::kGenre), u"Ambient");
  EXPECT_EQ(GetString(ffmpeg, prop::kTrack), u"3/12");
  EXPECT_EQ(GetString(ffmpeg, prop::kDate), u"2019-05-01");
  EXPECT_EQ(GetString(ffmpeg, prop::kComment), u"Klarvo_Comment");
  EXPECT_EQ(GetString(ffmpeg, prop::kAlbumArtist), u"Klarvo_Band");
  EXPECT_EQ(GetString(ffmpeg, prop::kComposer), u"Klarvo_Composer");
  EXPECT_EQ(GetString(ffmpeg, prop::kCopyright), u"Klarvo_Copyright");
  EXPECT_EQ(GetString(ffmpeg, prop::kEncoder), u"Lavf59.27.100");
  EXPECT_EQ(GetI32(ffmpeg, prop::kHasCoverArt), 1);
  EXPECT_EQ(GetString(ffmpeg, prop::kAudioCodecId), u"flac");
  KVO_Close(handle);

  // mkvmerge's global tags: an album level (50) and a track level (30).
  handle = Open("mkvmerge_tags_cover.mka");
  ASSERT_NE(handle, nullptr);
  const PropertyStore& mkvmerge = Store(handle);
  EXPECT_EQ(GetString(mkvmerge, prop::kTitle), u"Mkv Song");
  EXPECT_EQ(GetString(mkvmerge, prop::kAuthor), u"Mkv Artist");
  EXPECT_EQ(GetString(mkvmerge, prop::kAlbum), u"Mkv Album");
  EXPECT_EQ(GetString(mkvmerge, prop::kAlbumArtist), u"Mkv Album Artist");
  EXPECT_EQ(GetString(mkvmerge, prop::kTrack), u"3/12");
  EXPECT_EQ(GetString(mkvmerge, prop::kDate), u"2020");
  EXPECT_EQ(GetString(mkvmerge, prop::kEncoder), u"mkvmerge v74.0.0 ('You Oughta Know') 64-bit");
  EXPECT_EQ(GetI32(mkvmerge, prop::kHasCoverArt), 1);
  KVO_Close(handle);

  // GStreamer tags the track, not the file; the Info names the muxer.
  handle = Open("gst_opus_tags.mka");
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(GetString(Store(handle), prop::kTitle));
  EXPECT_EQ(GetString(Store(handle), prop::kEncoder), u"GStreamer Matroska muxer");
  KVO_Close(handle);
}

TEST(MatroskaRealFilesTest, LongTagsReadAsAStream) {
  // Tags and an Info too large to be read whole: the long texts are kept
  // whole, as from any other file.
  KvoHandle handle = Open("ffmpeg_long_tags.mka");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetString(Store(handle), prop::kTitle), std::u16string(12000, u'\u00E9'));
  EXPECT_EQ(GetString(Store(handle), prop::kComment), std::u16string(20000, u'C'));
  EXPECT_EQ(GetString(Store(handle), prop::kAuthor), u"Klarvo_Artist");
  KVO_Close(handle);

  handle = Open("mkvmerge_long_tags.mka");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetString(Store(handle), prop::kTitle), std::u16string(9000, u'I'));
  EXPECT_EQ(GetString(Store(handle), prop::kAlbum), std::u16string(30000, u'M'));
  EXPECT_EQ(GetString(Store(handle), prop::kAuthor), u"Mkv Artist");
  EXPECT_EQ(GetU32(Store(handle), prop::kDuration), 206u);  // 206.507 ms
  KVO_Close(handle);
}

TEST(MatroskaRealFilesTest, StreamCounts) {
  KvoHandle handle = Open("ffmpeg_two_audio_subs.mkv");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetU32(Store(handle), prop::kVideoStreamCount), 1u);
  EXPECT_EQ(GetU32(Store(handle), prop::kAudioStreamCount), 2u);
  EXPECT_EQ(GetU32(Store(handle), prop::kSubtitleStreamCount), 1u);
  KVO_Close(handle);
}

}  // namespace
}  // namespace klarvo::test
