// The stream table: Stream Properties, the header extension, bit rates, the
// codec list, and the choice of streams.
#include <gtest/gtest.h>

#include "io/memory_source.h"
#include "parsers/asf/asf_fixtures.h"
#include "support/open_ways.h"

namespace klarvo::test {
namespace {

using namespace asf_fixture;

// 10,500 ms of play once the 3,100 ms preroll is taken off.
constexpr uint64_t kPlayDuration = 136000000;

std::unique_ptr<PropertyStore> ParseHeader(const Body& body) {
  return Parse(File([&](ByteWriter& w) {
    FileProperties(w, kPlayDuration, 3100, 0);
    body(w);
  }));
}

TEST(AsfStreamTest, TheStrongestStreamOfEachKindWinsAndTiesKeepTheFirst) {
  struct Case {
    uint32_t first_rate;
    uint32_t second_rate;
    uint16_t expected_width;
    uint32_t expected_rate;
  };
  const Case kCases[] = {
      {300000, 500000, 640, 500000},
      {500000, 300000, 320, 500000},
      {400000, 400000, 320, 400000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.first_rate);
    auto parser = ParseHeader([&](ByteWriter& w) {
      Video first;
      first.number = 1;
      Video second;
      second.number = 3;
      second.width = 640;
      second.height = 480;
      VideoStream(w, first);
      VideoStream(w, second);
      Audio a1;
      a1.number = 2;
      a1.rate = 22050;
      Audio a2;
      a2.number = 4;
      a2.rate = 48000;
      AudioStream(w, a1);
      AudioStream(w, a2);
      HeaderExtension(w, [&](ByteWriter& x) {
        ExtendedStreamProperties(x, {1, c.first_rate, 333667, {}, {}, nullptr});
        ExtendedStreamProperties(x, {3, c.second_rate, 400000, {}, {}, nullptr});
      });
      StreamBitrates(w, {{2, c.first_rate / 10}, {4, c.second_rate / 10}});
    });
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetU16(*parser, KVO_PROP_PICTURE_WIDTH), c.expected_width);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_VIDEO_BITRATE), c.expected_rate);
    EXPECT_DOUBLE_EQ(*GetDouble(*parser, KVO_PROP_FRAME_RATE),
                     c.expected_width == 640 ? 25.0 : 10000000.0 / 333667);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_AUDIO_BITRATE), c.expected_rate / 10);
    EXPECT_EQ(GetAudioFormat(*parser)->samplesPerSec, c.expected_width == 640 ? 48000u : 22050u);
  }
}

TEST(AsfStreamTest, TheLaterOfTheTwoBitRateObjectsWins) {
  auto extended_first = ParseHeader([](ByteWriter& w) {
    VideoStream(w, {});
    HeaderExtension(w, [](ByteWriter& x) {
      ExtendedStreamProperties(x, {1, 111, 0, {}, {}, nullptr});
    });
    StreamBitrates(w, {{1, 222}});
  });
  ASSERT_NE(extended_first, nullptr);
  EXPECT_EQ(GetU32(*extended_first, KVO_PROP_VIDEO_BITRATE), 222u);

  auto bitrates_first = ParseHeader([](ByteWriter& w) {
    StreamBitrates(w, {{1, 222}});
    HeaderExtension(w, [](ByteWriter& x) {
      ExtendedStreamProperties(x, {1, 111, 0, {}, {}, nullptr});
    });
    VideoStream(w, {});
  });
  ASSERT_NE(bitrates_first, nullptr);
  EXPECT_EQ(GetU32(*bitrates_first, KVO_PROP_VIDEO_BITRATE), 111u);
}

TEST(AsfStreamTest, VideoPropertiesAndCodecNamesByCompressionCode) {
  struct Case {
    const char* fourcc;
    const char16_t* name;
    uint32_t container;
    std::optional<uint32_t> subtype;
  };
  const Case kCases[] = {
      {"WMV1", u"WMV1", KVO_CONTAINER_ASF, std::nullopt},
      {"WMV2", u"WMV2", KVO_CONTAINER_ASF, std::nullopt},
      {"WMV3", u"WMV3", KVO_CONTAINER_ASF, std::nullopt},
      {"MPG4", u"MPG4", KVO_CONTAINER_ASF, std::nullopt},
      {"M4S2", u"M4S2", KVO_CONTAINER_ASF, KVO_SUBTYPE_ASF_M4S2},
      {"DVR ", u"MPEG2", KVO_CONTAINER_DVR_MS, std::nullopt},
      {"WVC1", u"WMV", KVO_CONTAINER_ASF, std::nullopt},
      {"wmv3", u"WMV", KVO_CONTAINER_ASF, std::nullopt},  // the case counts
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fourcc);
    auto parser = ParseHeader([&](ByteWriter& w) {
      Video v;
      v.fourcc = c.fourcc;
      v.width = 0x10000 + 176;  // only the low 16 bits are reported
      v.height = 144;
      v.bpp = 12;
      v.codec_data = 9;
      VideoStream(w, v);
      AudioStream(w, {});
    });
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetString(*parser, KVO_PROP_VIDEO_CODEC_NAME), c.name);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), c.container);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_SUBTYPE), c.subtype);
    EXPECT_EQ(GetU16(*parser, KVO_PROP_PICTURE_WIDTH), 176);
    EXPECT_EQ(GetU16(*parser, KVO_PROP_PICTURE_HEIGHT), 144);
    EXPECT_EQ(GetU16(*parser, KVO_PROP_BITS_PER_PIXEL), 12);
    // The codec data was passed over: the audio stream after it was read.
    EXPECT_EQ(GetString(*parser, KVO_PROP_AUDIO_CODEC_NAME), u"Windows Media Audio");
  }
}

TEST(AsfStreamTest, TheCodecListNamesTheChosenStreams) {
  auto with_entries = ParseHeader([](ByteWriter& w) {
    CodecList(w, {
                     {2, u"Audio Codec For WMV3", FourccBytes("WMV3")},  // wrong type
                     {1, u"Windows Media Video 9", FourccBytes("WMV3")},
                     {1, u"Second entry for WMV3", FourccBytes("WMV3")},
                     {2, u"Windows Media Audio 9.2", {0x61, 0x01}},
                     {1, u"Three bytes of info", {'W', 'M', 'V'}},
                 });
    VideoStream(w, {});
    AudioStream(w, {});
  });
  ASSERT_NE(with_entries, nullptr);
  EXPECT_EQ(GetString(*with_entries, KVO_PROP_VIDEO_CODEC_NAME), u"Windows Media Video 9");
  EXPECT_EQ(GetString(*with_entries, KVO_PROP_AUDIO_CODEC_NAME), u"Windows Media Audio 9.2");

  // A name longer than 128 units keeps 128 in the entry and 127 in the
  // stream; the bytes after it are still read in place.
  std::u16string long_name(300, u'x');
  auto long_entry = ParseHeader([&](ByteWriter& w) {
    CodecList(w, {{1, long_name, FourccBytes("DVR ")}, {2, u"PCM Audio", {0x01, 0x00}}});
    Video v;
    v.fourcc = "DVR ";
    VideoStream(w, v);
    Audio a;
    a.tag = 1;
    AudioStream(w, a);
  });
  ASSERT_NE(long_entry, nullptr);
  EXPECT_EQ(GetString(*long_entry, KVO_PROP_VIDEO_CODEC_NAME), std::u16string(127, u'x'));
  EXPECT_EQ(GetString(*long_entry, KVO_PROP_AUDIO_CODEC_NAME), u"PCM Audio");
  EXPECT_EQ(GetU32(*long_entry, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_DVR_MS);
}

TEST(AsfStreamTest, AudioNamesFallBackToWma) {
  struct Case {
    uint16_t tag;
    const char16_t* name;
  };
  const Case kCases[] = {
      {0x0161, u"Windows Media Audio"},
      {0x0162, u"Windows Media Audio 9 Professional"},
      {0x0055, u"MPEG-1 Layer-3"},
      {0x000A, u"WMA"},  // a voice codec without a name of its own
      {0x1234, u"WMA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tag);
    auto parser = ParseHeader([&](ByteWriter& w) {
      Audio a;
      a.tag = c.tag;
      a.channels = 1;
      a.rate = 16000;
      a.extra = 3;
      AudioStream(w, a);
    });
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetString(*parser, KVO_PROP_AUDIO_CODEC_NAME), c.name);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_WMA);
    EXPECT_EQ(GetI32(*parser, KVO_PROP_SEEKABLE), 1);
    EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_VIDEO), 0);
    auto format = GetAudioFormat(*parser);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->formatTag, c.tag);
    EXPECT_EQ(format->channels, 1);
    EXPECT_EQ(format->samplesPerSec, 16000u);
    EXPECT_EQ(format->avgBytesPerSec, 16000u);
    EXPECT_EQ(format->blockAlign, 4);
    EXPECT_EQ(format->bitsPerSample, 16);
    EXPECT_EQ(format->cbSize, 0);  // never copied from the file here
  }
}

TEST(AsfStreamTest, BinaryMediaStreams) {
  const Guid kGuidOtherMajor = kGuidOther;
  ByteWriter wave;
  wave.U16LE(0x55).U16LE(1).U32LE(22050).U32LE(4000).U16LE(1).U16LE(0).U16LE(12).Zeros(12);
  ByteWriter unnamed_wave;
  unnamed_wave.U16LE(0x7777).U16LE(2).U32LE(32000).U32LE(4000).U16LE(1).U16LE(0).U16LE(0);

  struct Case {
    const char* what;
    Guid major;
    Guid subtype;
    Guid format_type;
    std::vector<uint8_t> format;
    bool accepted;
    const char16_t* name;
    WaveFormat expected;
  };
  const Case kCases[] = {
      {"MPEG-1 payload without WAVEFORMATEX",
       kGuidOtherMajor,
       kGuidBinarySubtypeMpeg1Payload,
       kGuidOther,
       {1, 2, 3, 4, 5},
       true,
       u"MPEG1 Audio",
       {0x50, 2, 48000, 0, 0, 16, 0}},
      {"audio major type with WAVEFORMATEX",
       kGuidBinaryMajorTypeAudio,
       kGuidOther,
       kGuidBinaryFormatWaveFormatEx,
       wave.Data(),
       true,
       u"MPEG-1 Layer-3",
       {0x55, 1, 22050, 4000, 1, 0, 12}},
      {"WAVEFORMATEX with an unnamed tag",
       kGuidBinaryMajorTypeAudio,
       kGuidBinarySubtypeMpeg1Payload,
       kGuidBinaryFormatWaveFormatEx,
       unnamed_wave.Data(),
       true,
       u"MPEG1 Audio",
       {0x7777, 2, 32000, 4000, 1, 0, 0}},
      {"neither audio major type nor MPEG-1 payload",
       kGuidOtherMajor,
       kGuidOther,
       kGuidOther,
       {},
       false,
       nullptr,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto parser = ParseHeader(
        [&](ByteWriter& w) { BinaryStream(w, 3, c.major, c.subtype, c.format_type, c.format); });
    if (!c.accepted) {
      EXPECT_EQ(parser, nullptr);
      continue;
    }
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_WMA);
    EXPECT_EQ(GetI32(*parser, KVO_PROP_HAS_AUDIO), 1);
    EXPECT_EQ(GetI64(*parser, KVO_PROP_AUDIO_DURATION), 10500);
    EXPECT_EQ(GetString(*parser, KVO_PROP_AUDIO_CODEC_NAME), c.name);
    auto format = GetAudioFormat(*parser);
    ASSERT_TRUE(format.has_value());
    EXPECT_EQ(format->formatTag, c.expected.formatTag);
    EXPECT_EQ(format->channels, c.expected.channels);
    EXPECT_EQ(format->samplesPerSec, c.expected.samplesPerSec);
    EXPECT_EQ(format->avgBytesPerSec, c.expected.avgBytesPerSec);
    EXPECT_EQ(format->bitsPerSample, c.expected.bitsPerSample);
    EXPECT_EQ(format->cbSize, c.expected.cbSize);  // the file's own
  }
}

TEST(AsfStreamTest, FrameRateAndFrameCount) {
  struct Case {
    const char* what;
    bool extended;
    uint64_t time_per_frame;
    double rate;
    uint32_t frames;
  };
  const Case kCases[] = {
      // 10,500 ms at 29.97: 10 whole seconds times 29 whole frames.
      {"29.97", true, 333667, 10000000.0 / 333667, 290},
      {"25", true, 400000, 25.0, 250},
      {"zero time per frame", true, 0, 0.0, 0},
      {"no extended properties", false, 0, 0.0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto parser = ParseHeader([&](ByteWriter& w) {
      VideoStream(w, {});
      if (c.extended) {
        HeaderExtension(w, [&](ByteWriter& x) {
          ExtendedStreamProperties(x, {1, 250000, c.time_per_frame, {}, {}, nullptr});
        });
      }
    });
    ASSERT_NE(parser, nullptr);
    EXPECT_DOUBLE_EQ(*GetDouble(*parser, KVO_PROP_FRAME_RATE), c.rate);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_FRAME_COUNT), c.frames);
    EXPECT_EQ(GetI64(*parser, KVO_PROP_VIDEO_DURATION), 10500);
  }
}

TEST(AsfStreamTest, FrameRateFromDataPacketsHoweverTheyAreRead) {
  // Packets of one payload each, a video object every 100 ms: 21 of them
  // span the two seconds the scan needs, 10 frames per second. They reach
  // past the first block a file is read in, so by path some packet lies
  // across the block's end; a host's stream holds no cached bytes at all.
  // A packet of 5,000 bytes is larger than the scan's own buffer.
  for (uint32_t packet_size : {3200u, 5000u}) {
    SCOPED_TRACE(packet_size);
    std::vector<uint8_t> bytes;
    {
      ByteWriter w;
      Header(w, [&](ByteWriter& h) {
        FileProperties(h, kPlayDuration, 3100, 0, packet_size);
        VideoStream(h, {});
      });
      constexpr uint32_t kPackets = 30;
      w.ObjectLE(kGuidDataObject, [&](ByteWriter& o) {
        o.Zeros(16).U64LE(kPackets).U16LE(0x0101);
        for (uint32_t n = 0; n < kPackets; ++n) {
          // Two bytes of error correction data; no packet length, sequence
          // or padding; stream byte, object byte, offset dword, replicated
          // data length byte; send time and duration.
          size_t start = o.Mark();
          o.U8(0x82).U8(0).U8(0).U8(0).U8(0x5D).U32LE(n * 100).U16LE(0);
          o.U8(0x81).U8(static_cast<uint8_t>(n)).U32LE(0).U8(8).U32LE(1000).U32LE(3100 + n * 100);
          o.Zeros(packet_size - (o.Mark() - start));
        }
      });
      bytes = w.Take();
    }
    auto parser = Parse(bytes);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(*GetDouble(*parser, KVO_PROP_FRAME_RATE), 10.0);
    EXPECT_EQ(GetU32(*parser, KVO_PROP_FRAME_COUNT), 105u);
    std::string by_path = DescribeAndClose(OpenAsFile("packets.wmv", bytes));
    EXPECT_NE(by_path, "refused");
    EXPECT_EQ(DescribeAndClose(OpenAsStream(bytes, 0)), by_path);
    EXPECT_EQ(DescribeAndClose(OpenAsCallbacks(bytes, 0)), by_path);
  }
}

TEST(AsfStreamTest, OnlyStreamPropertiesMakeAStreamAudioOrVideo) {
  // A command stream with extended properties and a bit rate, and no other
  // stream: rejected, not taken for audio.
  auto command_only = ParseHeader([](ByteWriter& w) {
    StreamProperties(w, kGuidCommandMedia, 5, [](ByteWriter& o) { o.Zeros(8); });
    HeaderExtension(w, [](ByteWriter& x) {
      ExtendedStreamProperties(x, {5, 900000, 0, {}, {}, nullptr});
    });
    StreamBitrates(w, {{5, 900000}, {6, 800000}});
  });
  EXPECT_EQ(command_only, nullptr);

  // Beside a real audio stream, the command stream's bit rate does not
  // outbid it.
  auto with_audio = ParseHeader([](ByteWriter& w) {
    HeaderExtension(w, [](ByteWriter& x) {
      ExtendedStreamProperties(x, {5, 900000, 0, {}, {}, nullptr});
    });
    AudioStream(w, {});
    StreamBitrates(w, {{2, 64000}, {5, 900000}});
  });
  ASSERT_NE(with_audio, nullptr);
  EXPECT_EQ(GetU32(*with_audio, KVO_PROP_AUDIO_BITRATE), 64000u);
  EXPECT_EQ(GetString(*with_audio, KVO_PROP_AUDIO_CODEC_NAME), u"Windows Media Audio");

  // The stream-number field of a bit-rate record is taken whole: 0x8001 is
  // not stream 1.
  auto flagged = ParseHeader([](ByteWriter& w) {
    VideoStream(w, {});
    StreamBitrates(w, {{1, 300000}, {0x8001, 999999}});
  });
  ASSERT_NE(flagged, nullptr);
  EXPECT_EQ(GetU32(*flagged, KVO_PROP_VIDEO_BITRATE), 300000u);
}

TEST(AsfStreamTest, EmbeddedStreamPropertiesInTheExtendedObject) {
  // Names and payload extension systems before the embedded object.
  auto embedded = ParseHeader([](ByteWriter& w) {
    HeaderExtension(w, [](ByteWriter& x) {
      Extended e{7, 700000, 400000, {u"Video", u"Zweite"}, {0, 5}, nullptr};
      e.embedded = [](ByteWriter& o) {
        Video v;
        v.number = 7;
        v.width = 352;
        v.height = 288;
        VideoStream(o, v);
      };
      ExtendedStreamProperties(x, e);
    });
  });
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(GetU16(*embedded, KVO_PROP_PICTURE_WIDTH), 352);
  EXPECT_EQ(GetU32(*embedded, KVO_PROP_VIDEO_BITRATE), 700000u);
  EXPECT_DOUBLE_EQ(*GetDouble(*embedded, KVO_PROP_FRAME_RATE), 25.0);

  // With names and no embedded object the bytes add up exactly, and the
  // next inner object is read as such, not as an embedded one.
  auto names_only = ParseHeader([](ByteWriter& w) {
    VideoStream(w, {});
    HeaderExtension(w, [](ByteWriter& x) {
      ExtendedStreamProperties(x, {1, 100000, 0, {u"Name one", u"Two"}, {3}, nullptr});
      ExtendedStreamProperties(x, {1, 200000, 400000, {}, {}, nullptr});
    });
  });
  ASSERT_NE(names_only, nullptr);
  EXPECT_EQ(GetU32(*names_only, KVO_PROP_VIDEO_BITRATE), 200000u);
  EXPECT_DOUBLE_EQ(*GetDouble(*names_only, KVO_PROP_FRAME_RATE), 25.0);
}

// Runs the parser over bytes and tells how many reads it made.
std::pair<bool, uint64_t> ParseCountingReads(const std::vector<uint8_t>& bytes) {
  VectorSource source(bytes);
  ByteReader reader(&source);
  PropertyStore store;
  AsfParser parser(&reader, &store, 0);
  bool accepted = parser.Parse() == kOk;
  return {accepted, source.reads};
}

TEST(AsfStreamTest, ACodecListDeclaringHugeCountsOpensPromptly) {
  for (uint32_t count : {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    ByteWriter w;
    Header(w, [&](ByteWriter& h) {
      VideoStream(h, {});
      h.ObjectLE(kGuidCodecListObject, [&](ByteWriter& o) {
        o.GuidLE(kGuidOther).U32LE(count);
        o.U16LE(1).U16LE(3).Utf16LE(u"One").U16LE(0).U16LE(4).Fourcc("WMV3");
      });
    });
    std::vector<uint8_t> bytes = w.Take();
    VectorSource source(bytes);
    ByteReader reader(&source);
    PropertyStore store;
    AsfParser parser(&reader, &store, 0);
    ASSERT_EQ(parser.Parse(), kOk);
    EXPECT_LT(source.reads, 2 * bytes.size());
    // Only a count without its top bit set gives entries.
    EXPECT_EQ(GetString(store, KVO_PROP_VIDEO_CODEC_NAME), count == 0x7FFFFFFFu ? u"One" : u"WMV3");
  }
}

TEST(AsfStreamTest, AHeaderExtensionWhoseSizesDoNotAddUpEndsPromptly) {
  struct Case {
    const char* what;
    uint32_t declared;  // the data size field
    Body inner;
  };
  const Case kCases[] = {
      {"inner object larger than the data", 100,
       [](ByteWriter& x) { x.GuidLE(kGuidOther).U64LE(101).Zeros(100); }},
      {"inner object below 24 bytes", 100,
       [](ByteWriter& x) { x.GuidLE(kGuidOther).U64LE(23).Zeros(100); }},
      {"data size beyond the file", 0xFFFFFFFF,
       [](ByteWriter& x) {
         for (int i = 0; i < 4; ++i) x.GuidLE(kGuidOther).U64LE(24);
       }},
      {"sizes a byte short of the data size", 49,
       [](ByteWriter& x) { x.GuidLE(kGuidOther).U64LE(24).GuidLE(kGuidOther).U64LE(24); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ByteWriter w;
    Header(w, [&](ByteWriter& h) {
      VideoStream(h, {});
      h.ObjectLE(kGuidHeaderExtensionObject, [&](ByteWriter& o) {
        o.GuidLE(kGuidReserved1).U16LE(6).U32LE(c.declared);
        c.inner(o);
      });
    });
    auto [accepted, reads] = ParseCountingReads(w.Data());
    EXPECT_TRUE(accepted);
    EXPECT_LT(reads, 2 * w.Size());
  }
}

TEST(AsfStreamTest, AnInnerObjectLeadingBackToItsOwnStartEndsTheLoop) {
  // An embedded audio stream whose extra format bytes run past the end of
  // the data: a source that refuses that seek then takes the reader back by
  // the type-specific length less those bytes, which here is exactly to the
  // start of the Extended Stream Properties object. Read again, it would
  // lead back again, for as long as the declared data size lasts.
  constexpr uint16_t kExtra = 0xFFFF;
  // From the extended object's start to the WAVEFORMATEX: its identifier and
  // size (24), its fixed fields (64), the embedded identifier (16) and the
  // Stream Properties fields before the type-specific data (62).
  constexpr uint32_t kToWaveFormat = 24 + 64 + 16 + 62;
  ByteWriter w;
  Header(w, [&](ByteWriter& h) {
    VideoStream(h, {});
    h.ObjectLE(kGuidHeaderExtensionObject, [&](ByteWriter& o) {
      o.GuidLE(kGuidReserved1).U16LE(6).U32LE(0xFFFFFFFF);
      Extended e{1, 0, 0, {}, {}, nullptr};
      e.embedded = [&](ByteWriter& x) {
        x.GuidLE(kGuidStreamPropertiesObject).U64LE(200).GuidLE(kGuidAudioMedia);
        x.GuidLE(kGuidNoErrorCorrection).U64LE(0);
        x.U32LE(kExtra - kToWaveFormat).U32LE(0).U16LE(2).U32LE(0);
        x.U16LE(0x161).U16LE(2).U32LE(44100).U32LE(16000).U16LE(4).U16LE(16).U16LE(kExtra);
      };
      ExtendedStreamProperties(o, e);
    });
  });
  std::vector<uint8_t> bytes = w.Take();
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  MemorySource source(std::move(copy), bytes.size());
  ByteReader reader(&source);
  PropertyStore store;
  AsfParser parser(&reader, &store, 0);
  ASSERT_EQ(parser.Parse(), kOk);
  EXPECT_EQ(GetU32(store, KVO_PROP_CONTAINER_TYPE), KVO_CONTAINER_ASF);
  EXPECT_EQ(GetString(store, KVO_PROP_AUDIO_CODEC_NAME), u"Windows Media Audio");
}

}  // namespace
}  // namespace klarvo::test
