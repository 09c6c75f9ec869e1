#include "parsers/mpeg_audio/mpeg_audio_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "parsers/mpeg_audio/first_frame_tags.h"
#include "parsers/mpeg_audio/mpeg_audio_fixtures.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

std::vector<uint8_t> XingTag(uint32_t flags, uint32_t frames, uint32_t bytes) {
  ByteWriter w;
  w.Fourcc("Xing").U32BE(flags);
  if (flags & 1) w.U32BE(frames);
  if (flags & 2) w.U32BE(bytes);
  return w.Take();
}

std::vector<uint8_t> VbriTag(uint32_t frames) {
  ByteWriter w;
  // name, version, delay, quality, byte count, frame count
  w.Fourcc("VBRI").U16BE(1).U16BE(0).U16BE(75).U32BE(0).U32BE(frames);
  return w.Take();
}

TEST(MpegAudioParserTest, ConstantBitRateStreamIsDescribed) {
  ByteWriter w;
  Frames(w, kHeader128, 40);
  w.Zeros(4000000 - w.Size());
  auto parser = ParseWith<MpegAudioParser>(w.Data());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, prop::kContainerType), 2u);
  EXPECT_EQ(GetU32(*parser, prop::kContainerSubtype), 402u);
  EXPECT_EQ(GetString(*parser, prop::kAudioCodecName), u"MPEG-1 layer 3");
  EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 128000u);
  EXPECT_EQ(GetU32(*parser, prop::kDuration), 250000u);  // 4,000,000 * 8 / 128
  EXPECT_EQ(GetI32(*parser, prop::kHasAudio), 1);
  EXPECT_EQ(GetI32(*parser, prop::kHasVideo), 0);
  EXPECT_EQ(GetI32(*parser, prop::kSeekable), 1);
  auto format = GetAudioFormat(*parser);
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->channels, 2);
  EXPECT_EQ(format->samplesPerSec, 44100u);
  EXPECT_EQ(format->bitsPerSample, 16);
  EXPECT_EQ(format->formatTag, 0);
  EXPECT_EQ(format->avgBytesPerSec, 0u);
}

TEST(MpegAudioParserTest, TagsAreLookedForInTheStreamsFirstFrame) {
  // A 128 kbit/s candidate with a Xing tag, then garbage, then a stream at
  // 160 kbit/s: the candidate is no frame of the stream, so its tag does not
  // count; the stream's own first frame has none (constant bit rate over
  // the 21405 bytes of audio).
  ByteWriter w;
  w.Zeros(7);
  FrameWithTag(w, kHeader128, XingTag(3, 1000, 418000));
  w.Fill(0x55, 100);
  Frames(w, kHeader160, 40);
  auto parser = ParseWith<MpegAudioParser>(w.Data());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 160000u);
  EXPECT_EQ(GetU32(*parser, prop::kDuration), 1070u);  // 21405 * 8 / 160
}

TEST(MpegAudioParserTest, PairingNeedsTwoIdenticalConsecutiveHeaders) {
  struct Case {
    std::vector<uint32_t> headers;
    bool found;
    uint32_t frameLength;
  } cases[] = {
      {{kHeader128, kHeader128}, true, 417},
      {{kHeader128, kHeader128Padded, kHeader128Padded}, true, 418},
      // Padding that alternates: no identical pair (the chain still counts,
      // see AChainOfFramesIsTheEvidence).
      {{kHeader128Padded, kHeader128, kHeader128Padded, kHeader128, kHeader128Padded}, false, 0},
      {{kHeader128}, false, 0},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    for (uint32_t header : c.headers) Frame(w, header);
    w.Zeros(8);
    VectorSource source({});
    ByteReader reader(&source);
    PropertyStore store;
    MpegAudioParser parser(&reader, &store);
    uint32_t frameLength = 0;
    EXPECT_EQ(parser.FindFirstFrame(w.Data().data(), w.Size(), &frameLength), c.found);
    if (c.found) {
      EXPECT_EQ(frameLength, c.frameLength);
    }
  }
}

TEST(MpegAudioParserTest, AChainOfFramesIsTheEvidence) {
  // MPEG-1 Layer III at 48 kHz: a header of another stream.
  constexpr uint32_t kHeader48k = 0xFFFB9440;
  struct Case {
    const char* name;
    void (*build)(ByteWriter&);
    bool accepted;
  } cases[] = {
      {"five frames", [](ByteWriter& w) { Frames(w, kHeader128, 5); }, true},
      {"five frames and an ID3v1 tag",
       [](ByteWriter& w) {
         Frames(w, kHeader128, 5);
         Id3v1Tag(w, "T", "A", "B", 1);
       },
       true},
      {"four frames and zeros after them",
       [](ByteWriter& w) {
         Frames(w, kHeader128, 4);
         w.Zeros(128);
       },
       true},
      {"three frames filling the file", [](ByteWriter& w) { Frames(w, kHeader128, 3); }, true},
      {"two frames, the last cut by the end",
       [](ByteWriter& w) {
         Frame(w, kHeader128);
         w.U32BE(kHeader128).Zeros(200);
       },
       true},
      {"three frames, then zeros",
       [](ByteWriter& w) {
         Frames(w, kHeader128, 3);
         w.Zeros(100);
       },
       false},
      {"one frame filling the file", [](ByteWriter& w) { Frame(w, kHeader128); }, false},
      {"two frames after an ID3v2 tag, then zeros",
       [](ByteWriter& w) {
         Id3v2Tag(w, 3, [](ByteWriter& t) { Id3v2Frame(t, "TIT2", Latin("x")); });
         Frames(w, kHeader128, 2);
         w.Zeros(300);
       },
       true},
      {"one frame after an ID3v2 tag",
       [](ByteWriter& w) {
         Id3v2Tag(w, 3, [](ByteWriter& t) { Id3v2Frame(t, "TIT2", Latin("x")); });
         Frame(w, kHeader128);
       },
       false},
      {"garbage, then three frames to the end",
       [](ByteWriter& w) {
         w.Fill(0x55, 100);
         Frames(w, kHeader128, 3);
       },
       false},
      {"garbage, then four frames",
       [](ByteWriter& w) {
         w.Fill(0x55, 100);
         Frames(w, kHeader128, 4);
       },
       true},
      {"padding that changes from frame to frame (no identical pair)",
       [](ByteWriter& w) {
         for (int i = 0; i < 3; ++i) {
           Frame(w, kHeader128Padded);
           Frame(w, kHeader128);
         }
       },
       true},
      {"bit rates that change from frame to frame",
       [](ByteWriter& w) {
         for (uint32_t header : {kHeader128, kHeader160, kHeader128, kHeader160, kHeader128}) {
           Frame(w, header);
         }
       },
       true},
      {"a sample rate that changes inside the chain",
       [](ByteWriter& w) {
         for (uint32_t header : {kHeader128, kHeader48k, kHeader128, kHeader48k}) Frame(w, header);
         w.Zeros(64);
       },
       false},
      {"a program stream pack header first",
       [](ByteWriter& w) {
         w.U32BE(0x000001BA).U8(0x44).Zeros(9);
         Frames(w, kHeader128, 8);
       },
       false},
      {"transport packets holding frames",
       [](ByteWriter& w) {
         ByteWriter frames;
         Frames(frames, kHeader128, 8);
         const std::vector<uint8_t>& bytes = frames.Data();
         for (size_t at = 0; at < bytes.size(); at += 184) {
           w.U8(0x47).U8(0x41).U8(0x00).U8(0x10);
           size_t n = std::min<size_t>(184, bytes.size() - at);
           w.Bytes(bytes.data() + at, n).Fill(0xFF, 184 - n);
         }
       },
       false},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    c.build(w);
    EXPECT_EQ(ParseWith<MpegAudioParser>(w.Data()) != nullptr, c.accepted) << c.name;
  }
}

TEST(MpegAudioParserTest, TheStreamIsTheSameWhereverTheFirstBytesLookedAtEnd) {
  // The parser looks at 4 KiB from the audio start first, then 16 KiB,
  // then the whole block; each case crosses one of those ends.
  constexpr uint32_t kHeader192 = 0xFFFBB040;  // 626 bytes
  constexpr uint32_t kHeader320 = 0xFFFBE040;  // 1044 bytes
  // MPEG-2 Layer III, 24 kHz, mono, 8 kbit/s: 24-byte frames.
  constexpr uint32_t kHeaderTiny = 0xFFF314C0;
  struct Case {
    const char* name;
    void (*build)(ByteWriter&);
    uint32_t bitrate;
    const char16_t* encoder;  // null: none
  } cases[] = {
      {"garbage, then four frames at 320 kbit/s past the first 4 KiB",
       [](ByteWriter& w) {
         w.Fill(0x55, 100);
         Frames(w, kHeader320, 20);
       },
       320000, nullptr},
      {"garbage past the first 16 KiB, then the stream",
       [](ByteWriter& w) {
         w.Fill(0x55, 20000);
         Frames(w, kHeader128, 10);
       },
       128000, nullptr},
      // Two frames after a tag would do, but the first identical pair,
      // past the first 4 KiB, comes first.
      {"a short chain after a tag, and an identical pair further on",
       [](ByteWriter& w) {
         Id3v2Tag(w, 3, [](ByteWriter& t) { Id3v2Frame(t, "TIT2", Latin("x")); });
         Frame(w, kHeader128);
         Frame(w, kHeader160);
         w.Fill(0x55, 6000);
         Frames(w, kHeader192, 10);
       },
       192000, nullptr},
      // Four tiny frames fit in the first 4 KiB; the LAME tag after the
      // Xing tag's table does not.
      {"a LAME tag past the first 4 KiB",
       [](ByteWriter& w) {
         w.Zeros(4000);
         const size_t first = w.Size();
         Frames(w, kHeaderTiny, 12);
         // Xing (table and quality only) after the 9 bytes of side
         // information, LAME's string after the table and the quality.
         const char* xing = "Xing";
         for (int i = 0; i < 4; ++i) w.PatchU8(first + 13 + i, static_cast<uint8_t>(xing[i]));
         w.PatchU32BE(first + 17, 4 | 8);
         const char* lame = "LAME3.99r";
         for (int i = 0; i < 9; ++i) w.PatchU8(first + 125 + i, static_cast<uint8_t>(lame[i]));
       },
       8000, u"LAME3.99r"},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    c.build(w);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), c.bitrate) << c.name;
    if (c.encoder != nullptr) {
      EXPECT_EQ(GetString(*parser, prop::kEncoder), c.encoder) << c.name;
    } else {
      EXPECT_FALSE(GetString(*parser, prop::kEncoder).has_value()) << c.name;
    }
  }
}

TEST(MpegAudioParserTest, FreeFormatAndInvalidStreamsAreRejected) {
  std::vector<uint8_t> empty;
  ByteWriter freeFormat;
  for (int i = 0; i < 40; ++i) freeFormat.U32BE(0xFFFB0040).Zeros(413);
  ByteWriter zeros;
  zeros.Zeros(5000);
  EXPECT_EQ(ParseWith<MpegAudioParser>(empty), nullptr);
  EXPECT_EQ(ParseWith<MpegAudioParser>(freeFormat.Data()), nullptr);
  EXPECT_EQ(ParseWith<MpegAudioParser>(zeros.Data()), nullptr);
}

TEST(MpegAudioParserTest, XingTagGivesBitRateAndDuration) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tag;
    uint32_t bitrate;
    std::optional<uint32_t> duration;
  } cases[] = {
      {"frames and bytes", XingTag(3, 1000, 418000), 128012, 26122u},
      // 41700 bytes of audio / 100 frames * 44100 / 144; 100 * 1152 samples
      {"frames only: the audio's bytes and the frames' samples", XingTag(1, 100, 0), 127706, 2612u},
      {"no frame count: the constant bit rate rule", XingTag(2, 0, 5000), 128000, 2606u},
      {"Info reads like Xing, at the header's bit rate",
       [] {
         auto t = XingTag(3, 1000, 418000);
         t[0] = 'I', t[1] = 'n', t[2] = 'f', t[3] = 'o';
         return t;
       }(),
       128000, 26122u},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    FrameWithTag(w, kHeader128, c.tag);
    Frames(w, kHeader128, 99);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), c.bitrate) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kDuration), c.duration) << c.name;
  }
}

TEST(MpegAudioParserTest, VbriTagGivesBitRateAndDuration) {
  struct Case {
    uint32_t frames;
    uint32_t bitrate;
    uint32_t duration;
  } cases[] = {
      // 1152 * 1000 / 44100 s = 26.122449 s (single precision); 41700 bytes
      {1000, 12770, 26122},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    FrameWithTag(w, kHeader128, VbriTag(c.frames));
    Frames(w, kHeader128, 99);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), c.bitrate);
    EXPECT_EQ(GetU32(*parser, prop::kDuration), c.duration);
  }
}

TEST(MpegAudioParserTest, LowerSamplingFrequenciesAndOtherLayers) {
  struct Case {
    uint32_t header;
    uint32_t subtype;
    const char16_t* codec;
    uint32_t rate;
    uint16_t channels;
    uint32_t bitrate;
  } cases[] = {
      {0xFFF380C0, 402, u"MPEG-2 layer 3", 22050, 1, 64000},
      {0xFFE38400, 402, u"MPEG-2.5 layer 3", 12000, 2, 64000},
      {0xFFFDA400, 401, u"MPEG-1 layer 2", 48000, 2, 192000},
      {0xFFFF8400, 400, u"MPEG-1 layer 1", 48000, 2, 256000},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    Frames(w, c.header, 40);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr) << c.codec;
    EXPECT_EQ(GetU32(*parser, prop::kContainerSubtype), c.subtype);
    EXPECT_EQ(GetString(*parser, prop::kAudioCodecName), c.codec);
    EXPECT_EQ(GetAudioFormat(*parser)->samplesPerSec, c.rate);
    EXPECT_EQ(GetAudioFormat(*parser)->channels, c.channels);
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), c.bitrate);
  }
}

TEST(MpegAudioParserTest, WindowsExecutableWithAudioInsideIsRejected) {
  auto build = [](const char* signature) {
    ByteWriter w;
    w.Text("MZ").Zeros(58).U32LE(64).Bytes(signature, 4);
    Frames(w, kHeader128, 40);
    return w.Take();
  };
  std::vector<uint8_t> executable = build("PE\0\0");
  EXPECT_EQ(ParseWith<MpegAudioParser>(executable), nullptr);
  EXPECT_NE(ParseWith<MpegAudioParser>(build("XX\0\0")), nullptr);

  TempFile file("renamed.mp3", executable);
  KvoHandle handle = KVO_OpenFile(file.path16().c_str());
  EXPECT_EQ(handle, nullptr);
  if (handle != nullptr) KVO_Close(handle);
}

TEST(MpegAudioParserTest, AudioIsReadInOneRead) {
  ByteWriter w;
  Id3v2Tag(w, 3, [](ByteWriter& t) { Id3v2Frame(t, "TIT2", Latin("x")); });
  Frames(w, kHeader128, 2000);  // 834,000 bytes, more than the block
  VectorSource source(w.Take());
  ByteReader reader(&source);
  PropertyStore store;
  MpegAudioParser parser(&reader, &store);
  ASSERT_EQ(parser.Parse(), kOk);
  // The tag header and body, the ID3v1 probe, the block, the Xing probe,
  // and the executable test's reads of a few bytes each.
  EXPECT_LT(source.reads, 20u);
  EXPECT_LT(source.bytes_read, 513000u);
}

// An Info frame with LAME's extension: 36 bytes after the Xing fields,
// the encoder delay and padding at 21, the CRC of the frame before it at 34.
std::vector<uint8_t> LameInfoFrame(uint32_t frames, uint32_t delay, uint32_t padding,
                                   bool damageCrc) {
  ByteWriter w;
  w.U32BE(kHeader128).Zeros(32).Fourcc("Info").U32BE(0x0F).U32BE(frames).U32BE(41700);
  w.Zeros(100).U32BE(0);  // table of contents, quality
  size_t lame = w.Size();
  w.Text("LAME3.100").U8(0).U8(0).Zeros(4).Zeros(4).U8(0).U8(128);  // to the delay
  w.U8(static_cast<uint8_t>(delay >> 4));
  w.U8(static_cast<uint8_t>(((delay & 0xF) << 4) | (padding >> 8)));
  w.U8(static_cast<uint8_t>(padding & 0xFF));
  w.Zeros(10);  // misc, gain, preset, length, music CRC
  uint16_t crc = LameTagCrc(w.Data().data(), lame + 34);
  w.U16BE(static_cast<uint16_t>(damageCrc ? crc ^ 1 : crc));
  w.Zeros(FrameLength(kHeader128) - w.Size());
  return w.Take();
}

TEST(MpegAudioParserTest, LameTagGivesTheSoundsOwnDuration) {
  // CRC-16 of "123456789" with this polynomial and bit order.
  const char* check = "123456789";
  EXPECT_EQ(LameTagCrc(reinterpret_cast<const uint8_t*>(check), 9), 0xBB3D);
  // Every length, against the CRC taken a bit at a time.
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t n = 0; n <= bytes.size(); ++n) {
    uint16_t bitwise = 0;
    for (size_t i = 0; i < n; ++i) {
      bitwise ^= bytes[i];
      for (int bit = 0; bit < 8; ++bit) {
        bitwise =
            static_cast<uint16_t>((bitwise & 1) != 0 ? (bitwise >> 1) ^ 0xA001 : bitwise >> 1);
      }
    }
    EXPECT_EQ(LameTagCrc(bytes.data(), n), bitwise) << n;
  }

  struct Case {
    const char* name;
    bool damaged;
    uint32_t duration;
  } cases[] = {
      // 100 frames of 1152 samples less 576 and 1000: 113624 samples.
      {"the CRC checks", false, 2576},
      // The byte count over the average bit rate instead.
      {"a damaged CRC", true, 2612},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    w.Bytes(LameInfoFrame(100, 576, 1000, c.damaged));
    Frames(w, kHeader128, 99);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kDuration), c.duration) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 128000u) << c.name;
    EXPECT_EQ(GetString(*parser, prop::kEncoder), u"LAME3.100") << c.name;
    EXPECT_EQ(GetString(*parser, prop::kAudioCodecId), u"mp3") << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kAudioStreamCount), 1u) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kVideoStreamCount), 0u) << c.name;
  }
  // A tag's encoder frame names the encoder before LAME's string does.
  ByteWriter tagged;
  Id3v2Tag(tagged, 3, [](ByteWriter& t) { Id3v2Frame(t, "TSSE", Latin("My Encoder 2.0")); });
  tagged.Bytes(LameInfoFrame(100, 576, 1000, false));
  Frames(tagged, kHeader128, 99);
  auto parser = ParseWith<MpegAudioParser>(tagged.Data());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetString(*parser, prop::kEncoder), u"My Encoder 2.0");
}

TEST(MpegAudioParserTest, TagsAtBothEndsAreNotAudio) {
  // 100 frames of 417 bytes: 41700 bytes of audio, 2606 ms at 128 kbit/s,
  // whatever tags surround them.
  auto ape = [](bool header) {
    return [header](ByteWriter& w) {
      auto footerOrHeader = [&w](uint32_t flags) {
        w.Text("APETAGEX").U32LE(2000).U32LE(32 + 20).U32LE(1).U32LE(flags).Zeros(8);
      };
      if (header) footerOrHeader(0xA0000000);
      w.U32LE(5).U32LE(0).Text("Title").U8(0).Text("Hello").Zeros(1);  // one 20-byte item
      footerOrHeader(header ? 0x80000000 : 0);
    };
  };
  auto lyrics = [](ByteWriter& w) {
    std::string body = "LYRICSBEGININD00003110";
    w.Text(body);
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    w.Text(size).Text("LYRICS200");
  };
  struct Case {
    const char* name;
    std::vector<std::function<void(ByteWriter&)>> before;
    std::vector<std::function<void(ByteWriter&)>> after;
  } cases[] = {
      {"none", {}, {}},
      {"ID3v2 with a 40 KB picture",
       {[](ByteWriter& w) {
         Id3v2Tag(w, 3, [](ByteWriter& t) {
           Id3v2Frame(t, "TIT2", Latin("Covered"));
           Id3v2Frame(t, "APIC", std::vector<uint8_t>(40000, 0x11));
         });
       }},
       {}},
      {"ID3v1", {}, {[](ByteWriter& w) { Id3v1Tag(w, "T", "A", "B", 1); }}},
      {"APEv2 without a header", {}, {ape(false)}},
      {"APEv2 with a header and ID3v1",
       {},
       {ape(true), [](ByteWriter& w) { Id3v1Tag(w, "T", "A", "B", 1); }}},
      {"Lyrics3v2 and ID3v1", {}, {lyrics, [](ByteWriter& w) { Id3v1Tag(w, "T", "A", "B", 1); }}},
      {"Lyrics3v2, APEv2 and ID3v1",
       {},
       {lyrics, ape(false), [](ByteWriter& w) { Id3v1Tag(w, "T", "A", "B", 1); }}},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    for (const auto& tag : c.before) tag(w);
    Frames(w, kHeader128, 100);
    for (const auto& tag : c.after) tag(w);
    auto parser = ParseWith<MpegAudioParser>(w.Data());
    ASSERT_NE(parser, nullptr) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kDuration), 2606u) << c.name;
    EXPECT_EQ(GetU32(*parser, prop::kAudioBitrate), 128000u) << c.name;
  }
}

TEST(MpegAudioParserTest, VbriStandsAfterThirtyTwoBytesInEveryMode) {
  // MPEG-1 Layer III mono, 128 kbit/s: its Xing tag would be 17 bytes after
  // the header; VBRI is 32 bytes after it all the same.
  constexpr uint32_t kMono = 0xFFFB90C0;
  ByteWriter w;
  size_t start = w.Size();
  w.U32BE(kMono).Zeros(32).Bytes(VbriTag(1000));
  w.Zeros(FrameLength(kMono) - (w.Size() - start));
  Frames(w, kMono, 99);
  auto parser = ParseWith<MpegAudioParser>(w.Data());
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(GetU32(*parser, prop::kDuration), 26122u);
}

}  // namespace
}  // namespace klarvo::test
