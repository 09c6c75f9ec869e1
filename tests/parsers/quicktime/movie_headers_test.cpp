// What common writers put into movies and the first walk misread: 64-bit
// and open-ended atom sizes, version-1 headers, channel counts and bit rates
// from the decoder configuration, AMR, the sizes of compressed samples, and
// the faults a review found in the handlers.
#include <gtest/gtest.h>

#include <fstream>

#include "model/property_ids.h"
#include "parsers/quicktime/movie_fixtures.h"
#include "parsers/quicktime/mp4_parser.h"
#include "parsers/quicktime/quicktime_parser.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

std::unique_ptr<PropertyStore> ParseIso(const std::vector<uint8_t>& bytes) {
  return ParseWith<Mp4Parser>(bytes, 0, 0);
}
std::unique_ptr<PropertyStore> ParseQt(const std::vector<uint8_t>& bytes) {
  return ParseWith<QuickTimeParser>(bytes);
}

// An atom with a 64-bit size (size field 1) around body.
Body LargeAtom(const char* type, Body body) {
  return [=](ByteWriter& w) {
    const size_t start = w.Mark();
    w.U32BE(1).Fourcc(type).U64BE(0);
    body(w);
    w.PatchU64BE(start + 8, w.Size() - start);
  };
}

// An atom whose size field is 0: it runs to the end of its parent.
Body OpenAtom(const char* type, Body body) {
  return [=](ByteWriter& w) {
    w.U32BE(0).Fourcc(type);
    body(w);
  };
}

// Version-1 headers: 64-bit creation and modification times and duration.
Body MvhdV1(uint32_t timeScale, uint64_t duration) {
  return AtomOf("mvhd", [=](ByteWriter& w) {
    w.U8(1).Zeros(3).Zeros(16).U32BE(timeScale).U64BE(duration).Zeros(112 - 32);
  });
}
Body MdhdV1(uint32_t timeScale, uint64_t duration) {
  return AtomOf("mdhd", [=](ByteWriter& w) {
    w.U8(1).Zeros(3).Zeros(16).U32BE(timeScale).U64BE(duration).Zeros(4);
  });
}
Body TkhdV1(uint16_t width, uint16_t height) {
  return AtomOf("tkhd", [=](ByteWriter& w) {
    w.U8(1).Zeros(3).Zeros(84).U16BE(width).U16BE(0).U16BE(height).U16BE(0);
  });
}

// Sample sizes: one common size, or one size per sample.
Body Stsz(uint32_t common, uint32_t count, std::vector<uint32_t> sizes = {}) {
  return AtomOf("stsz", [=](ByteWriter& w) {
    w.U32BE(0).U32BE(common).U32BE(count);
    for (uint32_t size : sizes) w.U32BE(size);
  });
}

// A QuickTime sound entry of version 1: the packet fields follow the rate.
Body SoundEntryV1(const char* code, uint16_t channels, uint32_t rate, uint32_t samplesPerPacket,
                  uint32_t bytesPerPacket, Body extensions = NoBody()) {
  return AtomOf(code, [=](ByteWriter& w) {
    w.Zeros(6).U16BE(1).U16BE(1).Zeros(6).U16BE(channels).U16BE(16).U16BE(0xFFFE).U16BE(0);
    w.U32BE(rate << 16).U32BE(samplesPerPacket).U32BE(bytesPerPacket);
    w.U32BE(bytesPerPacket * channels).U32BE(2);
    extensions(w);
  });
}

// AudioSpecificConfig of AAC LC at 48 kHz with a channel configuration.
std::vector<uint8_t> AacConfig(uint8_t channelConfiguration) {
  // 5 bits object type 2, 4 bits rate index 3, 4 bits channels, 3 bits 0.
  const uint16_t bits = static_cast<uint16_t>((2u << 11) | (3u << 7) | (channelConfiguration << 3));
  return {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits & 0xFF)};
}

// An ISO track: media header time, and the sample table given.
Body IsoTrack(Body sampleTable, uint32_t timeScale = 48000, uint32_t duration = 48000) {
  return Track(Tkhd(0, 0), Mdhd(timeScale, duration), Hdlr("soun", ""), NoBody(), sampleTable);
}

Body AacTrack(uint8_t channelConfiguration) {
  return IsoTrack(
      Stsd(1, SoundEntry("mp4a", 2, 16, 48000,
                         Esds(AudioDescriptors(0x40, 128000, AacConfig(channelConfiguration))))));
}

TEST(AtomSizesTest, LargeMediaDataBeforeTheMovie) {
  // A 64-bit size: the movie after the media data is found in both flavours.
  Body mdat = LargeAtom("mdat", [](ByteWriter& w) { w.Zeros(64); });
  auto iso =
      ParseIso(Build({Ftyp("isom"), mdat, AtomOf("moov", Join({Mvhd(1000, 1500), AacTrack(1)}))}));
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(GetU32(*iso, prop::kDuration), 1500u);
  EXPECT_EQ(GetAudioFormat(*iso)->channels, 1);

  auto qt = ParseQt(Build({mdat, AtomOf("moov", SoundTrack(SoundEntry("twos", 2, 16, 22050)))}));
  ASSERT_NE(qt, nullptr);
  EXPECT_EQ(GetAudioFormat(*qt)->samplesPerSec, 22050u);

  // A 64-bit size below its own header, or cut off by the end of the data,
  // is a bad size: the scan ends before the movie.
  Body tiny = [](ByteWriter& w) { w.U32BE(1).Fourcc("mdat").U64BE(15); };
  EXPECT_EQ(ParseIso(Build({tiny, AtomOf("moov", AacTrack(1))})), nullptr);
  EXPECT_EQ(ParseWith<Mp4Parser>(Build({tiny}), 264, 200), nullptr);  // named: no evidence
  EXPECT_EQ(ParseIso(Build({[](ByteWriter& w) { w.U32BE(1).Fourcc("mdat").U32BE(0); }})), nullptr);
}

TEST(AtomSizesTest, LargeMediaDataInASparseFileOverFourGiB) {
  const uint64_t hole = (uint64_t{5} << 30);  // 5 GiB of media data
  ByteWriter head;
  Ftyp("mp42")(head);
  head.U32BE(1).Fourcc("mdat").U64BE(16 + hole);
  std::vector<uint8_t> headBytes = head.Take();
  TempFile file("large.mp4", headBytes);
  if (!file.Resize(headBytes.size() + hole)) GTEST_SKIP() << "no sparse files here";
  {
    std::ofstream out(file.path(), std::ios::binary | std::ios::app);
    const std::vector<uint8_t> moov =
        Build({AtomOf("moov", Join({Mvhd(1000, 2500), AacTrack(6)}))});
    out.write(reinterpret_cast<const char*>(moov.data()),
              static_cast<std::streamsize>(moov.size()));
  }
  KvoHandle handle = KVO_OpenFile(file.path16().c_str());
  ASSERT_NE(handle, nullptr);
  KvoFileInfo info{};
  KVO_GetFileInfo(handle, &info);
  EXPECT_EQ(info.containerType, 264u);
  EXPECT_EQ(info.audioFormat.channels, 6);
  EXPECT_EQ(info.audioFormat.samplesPerSec, 48000u);
  KVO_Close(handle);
}

TEST(AtomSizesTest, SizeZeroRunsToTheEndOfItsParent) {
  // At the top level: the movie atom is the rest of the file.
  auto top = ParseIso(Build({Ftyp("isom"), OpenAtom("moov", AacTrack(2))}));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(GetAudioFormat(*top)->channels, 2);

  // Inside the movie: the last track runs to the movie's end, and the atom
  // after the movie is never read.
  Body lastTrack = OpenAtom(
      "trak",
      Join({Tkhd(0, 0),
            AtomOf("mdia",
                   Join({Mdhd(600, 1200), Hdlr("soun", "S"),
                         AtomOf("minf",
                                Join({Smhd(), AtomOf("stbl", Stsd(1, SoundEntry("sowt", 1, 16,
                                                                                8000)))}))}))}));
  auto inside = ParseQt(Build({AtomOf("moov", Join({Mvhd(600, 600), lastTrack})),
                               [](ByteWriter& w) { w.U32BE(2).Fourcc("junk"); }}));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(GetU32(*inside, prop::kDuration), 2000u);
  EXPECT_EQ(GetString(*inside, prop::kSoundHandlerName), u"S");
}

TEST(MovieHeadersTest, VersionOneHeadersWithDurationsBeyond32Bits) {
  // 2^33 units at 90 kHz: 95443.717 s.
  const uint64_t units = uint64_t{1} << 33;
  Body track =
      Track(TkhdV1(640, 480), MdhdV1(90000, units + 90000), Hdlr("qtvr", ""), NoBody(), NoBody());
  Body sound = SoundTrack(SoundEntry("twos", 1, 16, 8000));
  auto qt = ParseQt(Movie({MvhdV1(90000, units), track, sound}));
  ASSERT_NE(qt, nullptr);
  EXPECT_EQ(GetU32(*qt, prop::kDuration), 95444717u);  // the media header's, a second longer
  EXPECT_EQ(GetU32(*qt, prop::kAudioDuration), 95444717u);
  EXPECT_EQ(GetU16(*qt, prop::kPictureWidth), 640);  // the panorama's, from tkhd v1
  EXPECT_EQ(GetU16(*qt, prop::kPictureHeight), 480);

  // ISO: the walk goes on after a version-1 mdhd, so the track is read and
  // its frame rate uses that mdhd's time scale.
  Body video =
      Track(TkhdV1(320, 240), MdhdV1(10000000, units), Hdlr("vide", ""), NoBody(),
            Join({Stsd(1, VideoEntry("avc1", 320, 240, AvcC(100))), Stts({{500, 20000000}})}));
  auto iso = ParseIso(Movie({MvhdV1(1000, 859000), video}));
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(GetU32(*iso, prop::kDuration), 859000u);
  EXPECT_EQ(GetU16(*iso, prop::kPictureWidth), 320);
  EXPECT_EQ(GetDouble(*iso, prop::kFrameRate), 0.5);
}

TEST(SoundEntriesTest, ChannelsAndByteRateFromTheDecoderConfiguration) {
  struct Case {
    uint8_t configuration;
    uint16_t channels;
  } cases[] = {{1, 1}, {2, 2}, {6, 6}, {7, 8}, {0, 2}};  // 0: the template's
  for (const Case& c : cases) {
    auto parser = ParseIso(Movie({AacTrack(c.configuration)}));
    ASSERT_NE(parser, nullptr);
    auto format = GetAudioFormat(*parser);
    EXPECT_EQ(format->channels, c.channels) << int{c.configuration};
    EXPECT_EQ(format->blockAlign, c.channels * 2);
    EXPECT_EQ(format->avgBytesPerSec, 16000u);  // 128 kbit/s, not 48000 x 4
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 128000u);
  }
  // No average bit rate: no byte rate.
  auto unrated = ParseIso(Movie({IsoTrack(
      Stsd(1, SoundEntry("mp4a", 2, 16, 48000, Esds(AudioDescriptors(0x40, 0, AacConfig(2))))))}));
  ASSERT_NE(unrated, nullptr);
  EXPECT_EQ(GetAudioFormat(*unrated)->avgBytesPerSec, 0u);

  // QuickTime: the esds inside the entry's wave box gives channels and byte
  // rate; the names and property 18 stay QuickTime's.
  Body wave = AtomOf("wave", Join({AtomOf("frma", [](ByteWriter& w) { w.Fourcc("mp4a"); }),
                                   Esds(AudioDescriptors(0x40, 96000, AacConfig(6)))}));
  auto qt = ParseQt(Movie({SoundTrack(SoundEntryV1("mp4a", 2, 48000, 1024, 0, wave))}));
  ASSERT_NE(qt, nullptr);
  EXPECT_EQ(GetAudioFormat(*qt)->channels, 6);
  EXPECT_EQ(GetAudioFormat(*qt)->avgBytesPerSec, 12000u);
  EXPECT_EQ(GetString(*qt, prop::kAudioCodecName), u"MPEG4 AAC");
  EXPECT_FALSE(GetU32(*qt, prop::kAudioBitrate));
}

TEST(SoundEntriesTest, AmrIsMonoAndMeasuredByItsSamples) {
  // 50 frames of 32 bytes in one second: 12800 bit/s.
  Body amr = IsoTrack(Join({Stsd(1, SoundEntry("samr", 2, 16, 8000)), Stsz(32, 50)}), 8000, 8000);
  auto parser = ParseIso(Movie({amr}));
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, prop::kAudioCodecName), u"AMR");
  EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 12800u);
  auto format = GetAudioFormat(*parser);
  EXPECT_EQ(format->channels, 1);
  EXPECT_EQ(format->avgBytesPerSec, 1600u);

  // Sizes one by one; AMR-WB at 16 kHz whatever the template says; the
  // QuickTime flavour names it too.
  Body wide = Track(Tkhd(0, 0), Mdhd(16000, 8000), Hdlr("soun", ""), Smhd(),
                    Join({Stsd(1, SoundEntry("sawb", 2, 16, 8000)), Stsz(0, 3, {61, 61, 62})}));
  for (auto& wb : {ParseIso(Movie({wide})), ParseQt(Movie({wide}))}) {
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(GetString(*wb, prop::kAudioCodecName), u"AMR-WB");
    EXPECT_EQ(GetAudioFormat(*wb)->samplesPerSec, 16000u);
    EXPECT_EQ(GetAudioFormat(*wb)->channels, 1);
    EXPECT_EQ(GetU32(*wb, prop::kAudioBitrate), 2944u);  // 184 bytes in half a second
  }
}

// A sample table of many entries, whose count may claim more than the atom
// holds, followed by stray bytes short of a whole entry.
Body TableAtom(const char* type, std::vector<uint32_t> header, uint32_t count,
               std::vector<uint32_t> fields, size_t stray) {
  return AtomOf(type, [=](ByteWriter& w) {
    for (uint32_t field : header) w.U32BE(field);
    w.U32BE(count);
    for (uint32_t field : fields) w.U32BE(field);
    w.Zeros(stray);
  });
}

TEST(SampleTablesTest, LongTablesSumEveryWholeEntry) {
  // Time to sample: entries of 1 to 3 samples of varying durations, more of
  // them than one read of the table takes.
  struct Case {
    uint32_t entries;
    uint32_t declared;
    size_t stray;
  } cases[] = {{1, 1, 0}, {64, 64, 0}, {65, 65, 0}, {150, 150, 0}, {130, 1000, 5}, {200, 100, 0}};
  for (const Case& c : cases) {
    std::vector<uint32_t> fields;
    uint64_t samples = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < c.entries; ++i) {
      const uint32_t count = 1 + i % 3;
      const uint32_t delta = 1000 + i;
      fields.push_back(count);
      fields.push_back(delta);
      if (i < c.declared) {
        samples += count;
        total += uint64_t{count} * delta;
      }
    }
    Body track = Track(Tkhd(0, 0), Mdhd(90000, 90000), Hdlr("vide", ""), NoBody(),
                       Join({Stsd(1, VideoEntry("avc1", 320, 240)),
                             TableAtom("stts", {0}, c.declared, fields, c.stray)}));
    auto parser = ParseIso(Movie({track}));
    ASSERT_NE(parser, nullptr) << c.entries;
    EXPECT_EQ(GetDouble(*parser, prop::kFrameRate),
              90000.0 * static_cast<double>(samples) / static_cast<double>(total))
        << c.entries;
  }

  // Sample sizes of an AMR track: 300 frames in six seconds, the count
  // claiming 400 and three stray bytes after the last whole size.
  std::vector<uint32_t> sizes(300, 32);
  sizes[0] = 14;
  Body amr = IsoTrack(
      Join({Stsd(1, SoundEntry("samr", 1, 16, 8000)), TableAtom("stsz", {0, 0}, 400, sizes, 3)}),
      8000, 48000);
  auto parser = ParseIso(Movie({amr}));
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), (299u * 32 + 14) * 8 * 1000 / 6000);
}

TEST(SoundEntriesTest, SampleSizesOfCompressedAndUncompressedCodes) {
  struct Case {
    Body entry;
    uint16_t bits, blockAlign;
    uint32_t bytesPerSecond;
  } cases[] = {
      {SoundEntry("ima4", 1, 16, 44100), 4, 34, 23428},  // 34 bytes per 64 samples
      {SoundEntry("ima4", 2, 16, 44100), 4, 68, 46856},
      {SoundEntry("ulaw", 1, 16, 8000), 8, 1, 8000},
      {SoundEntry("alaw", 2, 16, 8000), 8, 2, 16000},
      {SoundEntry("twos", 2, 16, 44100), 16, 4, 176400},
      {SoundEntryV1("in24", 2, 48000, 1, 3), 24, 6, 288000},  // the packet's bytes
      {SoundEntryV1("fl32", 1, 48000, 1, 4), 32, 4, 192000},
      {SoundEntry("QDM2", 2, 16, 44100), 16, 4, 176400},  // other compressed codes as stated
  };
  for (const Case& c : cases) {
    auto parser = ParseQt(Movie({SoundTrack(c.entry)}));
    ASSERT_NE(parser, nullptr);
    auto format = GetAudioFormat(*parser);
    EXPECT_EQ(format->bitsPerSample, c.bits);
    EXPECT_EQ(format->blockAlign, c.blockAlign);
    EXPECT_EQ(format->avgBytesPerSec, c.bytesPerSecond);
  }

  // Version 2: the rate as a 64-bit float, channels and bits of their own;
  // the template fields are fixed at 3 channels and rate 1.
  Body lpcm = AtomOf("lpcm", [](ByteWriter& w) {
    w.Zeros(6).U16BE(1).U16BE(2).Zeros(6).U16BE(3).U16BE(16).U16BE(0xFFFE).U16BE(0);
    w.U32BE(0x10000).U32BE(72).U64BE(0x40F7700000000000ull).U32BE(1).U32BE(0x7F000000);
    w.U32BE(24).U32BE(0).U32BE(3).U32BE(1);
  });
  auto v2 = ParseQt(Movie({SoundTrack(lpcm)}));
  ASSERT_NE(v2, nullptr);
  auto format = GetAudioFormat(*v2);
  EXPECT_EQ(format->samplesPerSec, 96000u);
  EXPECT_EQ(format->channels, 1);
  EXPECT_EQ(format->bitsPerSample, 24);
}

// --- faults a review found, each with its input in tests/regressions -------

// A sound handler whose 30-byte atom ends before its name's length byte;
// the free atom after it has a size whose third byte is 5.
std::vector<uint8_t> ShortHandlerMovie() {
  Body hdlr = [](ByteWriter& w) {
    w.U32BE(30).Fourcc("hdlr").Zeros(4).Fourcc("mhlr").Fourcc("soun").Zeros(10);
  };
  Body free = AtomOf("free", [](ByteWriter& w) { w.Zeros(0x520 - 8); });
  Body minf =
      AtomOf("minf", Join({Smhd(), AtomOf("stbl", Stsd(1, SoundEntry("sowt", 1, 16, 8000)))}));
  return Movie({AtomOf(
      "trak", Join({Tkhd(0, 0), AtomOf("mdia", Join({Mdhd(600, 600), hdlr, free, minf}))}))});
}

// A video track of 100000 samples of 50000 units at 1.25 MHz: 25 per
// second; the product 5e9 does not fit 32 bits.
std::vector<uint8_t> WideSttsProductMovie() {
  return Build(
      {Ftyp("isom"), AtomOf("moov", Track(Tkhd(0, 0), Mdhd(1250000, 0), Hdlr("vide", ""), NoBody(),
                                          Join({Stsd(1, VideoEntry("avc1", 64, 48)),
                                                Stts({{100000, 50000}})})))});
}

// An stsd whose only entry claims 8 bytes, less than its own header,
// before bytes that read like a video entry.
std::vector<uint8_t> TinySampleEntryMovie() {
  Body stsd = AtomOf("stsd", [](ByteWriter& w) {
    w.U32BE(0)
        .U32BE(1)
        .U32BE(8)
        .Fourcc("avc1")
        .Zeros(6)
        .U16BE(1)
        .Zeros(16)
        .U16BE(64)
        .U16BE(48)
        .Zeros(50);
  });
  return Build({Ftyp("isom"), AtomOf("moov", Track(Tkhd(0, 0), Mdhd(1000, 1000), Hdlr("vide", ""),
                                                   NoBody(), stsd))});
}

// An stsd that counts 2^32 - 1 entries and holds two.
std::vector<uint8_t> HugeEntryCountMovie() {
  Body entries = Join({SoundEntry("sowt", 1, 16, 8000), SoundEntry("twos", 2, 16, 11025)});
  return Movie({SoundTrack(entries, 0xFFFFFFFFu)});
}

void CheckShortHandler(const PropertyStore& p) {
  EXPECT_FALSE(GetString(p, prop::kSoundHandlerName));  // not " free"
  EXPECT_EQ(GetAudioFormat(p)->samplesPerSec, 8000u);
}
void CheckWideStts(const PropertyStore& p) { EXPECT_EQ(GetDouble(p, prop::kFrameRate), 25.0); }
void CheckHugeCount(const PropertyStore& p) { EXPECT_EQ(GetAudioFormat(p)->samplesPerSec, 11025u); }

TEST(ReviewFaultsTest, FixturesBuiltInCode) {
  auto handler = ParseQt(ShortHandlerMovie());
  ASSERT_NE(handler, nullptr);
  CheckShortHandler(*handler);

  auto stts = ParseIso(WideSttsProductMovie());
  ASSERT_NE(stts, nullptr);
  CheckWideStts(*stts);

  // The tiny entry is not decoded: no video; the brand alone makes it ISO
  // media.
  auto tiny = ParseIso(TinySampleEntryMovie());
  ASSERT_NE(tiny, nullptr);
  EXPECT_FALSE(GetI32(*tiny, prop::kHasVideo));
  EXPECT_FALSE(GetU16(*tiny, prop::kPictureWidth));

  auto count = ParseQt(HugeEntryCountMovie());
  ASSERT_NE(count, nullptr);
  CheckHugeCount(*count);
}

TEST(ReviewFaultsTest, RegressionFilesMatchTheFixtures) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    void (*check)(const PropertyStore&);
  } cases[] = {
      {"mov-handler-ends-before-its-name.mov", ShortHandlerMovie(), CheckShortHandler},
      {"mp4-stts-product-beyond-32-bits.mp4", WideSttsProductMovie(), CheckWideStts},
      {"mp4-sample-entry-smaller-than-its-header.mp4", TinySampleEntryMovie(), nullptr},
      {"mov-stsd-count-beyond-its-entries.mov", HugeEntryCountMovie(), CheckHugeCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ifstream in(std::string(KLARVO_SOURCE_DIR) + "/tests/regressions/" + c.name,
                     std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(stored, c.bytes);
    KvoHandle handle = KVO_OpenFile(
        ToUtf16(std::string(KLARVO_SOURCE_DIR) + "/tests/regressions/" + c.name).c_str());
    if (c.check == nullptr) {
      // A file without tracks is taken by its brand, with its type alone.
      ASSERT_NE(handle, nullptr);
      int32_t type = 0;
      const void* data = nullptr;
      uint32_t size = 0;
      EXPECT_NE(KVO_GetProperty(handle, prop::kHasVideo, &type, &data, &size), KVO_S_OK);
    } else {
      ASSERT_NE(handle, nullptr);
    }
    KVO_Close(handle);
    if (c.check != nullptr) {
      const bool iso = std::string(c.name).compare(0, 4, "mp4-") == 0;
      auto parser = iso ? ParseIso(stored) : ParseQt(stored);
      ASSERT_NE(parser, nullptr);
      c.check(*parser);
    }
  }
}

}  // namespace
}  // namespace klarvo::test
