#include "parsers/aiff_au/aiff_au_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io/host_source.h"
#include "parsers/aiff_au/aiff_au_fixtures.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::AiffC;
using test::Au;
using test::AuFields;
using test::ByteWriter;
using test::CommonFields;
using test::Extended;
using test::Form;
using test::GetAudioFormat;
using test::GetI32;
using test::GetString;
using test::GetU32;
using test::PlainAiff;
using test::VectorSource;

std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes) {
  return test::ParseWith<AiffAuParser>(bytes);
}

// Parses over a source that reports size instead of its real length.
std::unique_ptr<PropertyStore> ParseReportingSize(const std::vector<uint8_t>& bytes,
                                                  uint64_t size) {
  VectorSource source(bytes);
  source.ReportSize(size);
  ByteReader reader(&source);
  auto store = std::make_unique<PropertyStore>();
  AiffAuParser parser(&reader, store.get());
  if (parser.Parse() != kOk) return nullptr;
  return store;
}

// --- AIFF ---

TEST(AiffParser, PlainAiffReportsFormatNameDurationAndBitRate) {
  std::vector<uint8_t> bytes = PlainAiff();  // 2 channels, 16 bits, 44100 Hz, 441000 frames
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  auto format = GetAudioFormat(*p);
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->formatTag, 0);
  EXPECT_EQ(format->channels, 2);
  EXPECT_EQ(format->samplesPerSec, 44100u);
  EXPECT_EQ(format->avgBytesPerSec, 0u);
  EXPECT_EQ(format->blockAlign, 0);
  EXPECT_EQ(format->bitsPerSample, 16);
  EXPECT_EQ(format->cbSize, 0);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"PCM(16 bits)");
  EXPECT_EQ(GetU32(*p, prop::kDuration), 10000u);
  EXPECT_EQ(GetU32(*p, prop::kAudioBitrate), bytes.size() * 8 / 10);
  EXPECT_EQ(GetU32(*p, prop::kContainerType), 6u);
  EXPECT_EQ(GetU32(*p, prop::kContainerSubtype), 600u);
  EXPECT_EQ(GetI32(*p, prop::kHasAudio), 1);
  EXPECT_EQ(GetI32(*p, prop::kHasVideo), 0);
  EXPECT_EQ(GetI32(*p, prop::kSeekable), 1);
}

TEST(AiffParser, FlagsAreStoredForAnAuFileTooAndNothingIsTakenFromNoData) {
  auto au = Parse(Au(AuFields{}, false, 48));
  ASSERT_NE(au, nullptr);
  EXPECT_EQ(GetI32(*au, prop::kSeekable), 1);
  EXPECT_EQ(GetI32(*au, prop::kHasVideo), 0);
  EXPECT_EQ(GetI32(*au, prop::kHasAudio), 1);

  VectorSource source({});
  ByteReader reader(&source);
  PropertyStore store;
  AiffAuParser parser(&reader, &store);
  EXPECT_EQ(parser.Parse(), kFail);
}

TEST(AiffParser, SampleSizeIsRoundedUpToWholeBytes) {
  struct Case {
    uint16_t bits;
    uint16_t stored_bits;
    const char16_t* name;
  };
  const Case cases[] = {
      {8, 8, u"PCM(8 bits)"},
      {12, 16, u"PCM(16 bits)"},
      {24, 24, u"PCM(24 bits)"},
      {1, 8, u"PCM(8 bits)"},
      {0, 0, u"PCM(0 bits)"},
      {33, 40, u"PCM(40 bits)"},
      // 8192 bytes per sample: the 16-bit field keeps the low bits of 65536.
      {65535, 0, u"PCM(65536 bits)"},
  };
  for (const Case& c : cases) {
    CommonFields fields;
    fields.sample_bits = c.bits;
    auto p = Parse(PlainAiff(fields));
    ASSERT_NE(p, nullptr) << c.bits;
    EXPECT_EQ(GetAudioFormat(*p)->bitsPerSample, c.stored_bits) << c.bits;
    EXPECT_EQ(GetString(*p, prop::kAudioCodecName), c.name) << c.bits;
  }
}

TEST(AiffParser, DurationIsTruncatedMillisecondsAndBitRateCountsTheWholeFile) {
  struct Case {
    uint32_t frames;
    uint32_t rate;
    std::optional<uint32_t> duration;
    bool has_bitrate;
  };
  const Case cases[] = {
      {44099, 44100, 999, true},  // under a second
      {44100, 44100, 1000, true},
      {88199, 44100, 1999, true},  // truncated, not rounded
      {22050, 44100, 500, true},
      {44, 44100, 0, false},  // under a millisecond: 0 and no bit rate
      {0, 44100, std::nullopt, false},
      {44100, 0, std::nullopt, false},
      // 4294967295 s at 1 Hz: more milliseconds than the property holds.
      {0xFFFFFFFF, 1, UINT32_MAX, true},
  };
  for (const Case& c : cases) {
    CommonFields fields;
    fields.frames = c.frames;
    // Rates of 0 and 1 are stored as a negative value and as 1.0.
    fields.rate = c.rate == 0   ? std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                  : c.rate == 1 ? std::vector<uint8_t>{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}
                                : Extended(c.rate);
    std::vector<uint8_t> bytes = PlainAiff(fields);
    auto p = Parse(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetU32(*p, prop::kDuration), c.duration) << c.frames << " at " << c.rate;
    EXPECT_EQ(GetU32(*p, prop::kAudioBitrate).has_value(), c.has_bitrate) << c.frames;
  }
}

TEST(AiffParser, BitRateIsA64BitQuotientKeepingItsLow32Bits) {
  CommonFields fields;
  fields.frames = 44100;  // one second
  // 2^30 bytes claimed: 2^33 bits per second, of which the low 32 bits are 0.
  auto p = ParseReportingSize(PlainAiff(fields), uint64_t{1} << 30);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetU32(*p, prop::kAudioBitrate), 0u);
  // 600 MB over 2 s: the product size * 8 needs more than 32 bits.
  fields.frames = 88200;
  p = ParseReportingSize(PlainAiff(fields), 600000000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetU32(*p, prop::kAudioBitrate), 2400000000u);
}

TEST(AiffParser, CompressionTypeAdjustsTheFrameCount) {
  struct Case {
    const char* type;
    uint32_t frames;
    std::optional<uint32_t> duration;
  };
  const Case cases[] = {
      {"NONE", 88200, 2000},
      {"sowt", 88200, 2000},
      {"ima4", 1378, 1999},  // 1378 * 64 = 88192 samples
      {"Qclp", 276, 1001},   // 276 * 160 = 44160 samples
      {"QDM2", 88200, std::nullopt},
      {"MAC3", 88200, std::nullopt},
      {"MAC6", 88200, std::nullopt},
      {"ima4", 0x04000000, std::nullopt},  // 2^26 * 64 wraps to 0 in 32 bits
  };
  for (const Case& c : cases) {
    CommonFields fields;
    fields.frames = c.frames;
    auto p = Parse(AiffC(fields, c.type));
    ASSERT_NE(p, nullptr) << c.type;
    EXPECT_EQ(GetU32(*p, prop::kDuration), c.duration) << c.type << " " << c.frames;
    EXPECT_EQ(GetU32(*p, prop::kAudioBitrate).has_value(), c.duration.value_or(0) != 0);
  }
}

TEST(AiffParser, CodecNameDependsOnTheCommonChunkSize) {
  // Size 22: the compression type as it stands in the file.
  auto p = Parse(AiffC(CommonFields{}, "sowt"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"sowt");
  p = Parse(AiffC(CommonFields{}, "ul\0w"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"ul");

  // Sizes 19, 20 and 21: no type, no name. Size 23 reads the type and,
  // with no room for a name, is named by it.
  for (uint32_t extra : {1u, 2u, 3u, 5u}) {
    std::vector<uint8_t> bytes = Form([&](ByteWriter& w) {
      w.Fourcc("AIFC");
      w.ChunkBE("COMM", [&](ByteWriter& b) {
        CommonFields fields;
        fields.frames = 1378;
        test::WriteCommonFields(b, fields);
        b.Text(std::string("ima4X").substr(0, extra));
      });
    });
    p = Parse(bytes);
    ASSERT_NE(p, nullptr) << extra;
    if (extra == 5) {
      EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"ima4");
    } else {
      EXPECT_FALSE(GetString(*p, prop::kAudioCodecName).has_value()) << extra;
    }
    // 1378 sample frames, or 1378 packets of 64 once the type is read.
    EXPECT_EQ(GetU32(*p, prop::kDuration), extra == 5 ? 1999u : 31u) << extra;
  }
}

TEST(AiffParser, CompressionNameIsCountedAnsiTextOfAtMost99Units) {
  struct Case {
    std::string name;
    std::u16string expected;
  };
  const Case cases[] = {
      {"not compressed", u"not compressed"},
      {"", u"NONE"},  // an empty name: the type names the codec
      {"Euro \x80 sign", u"Euro \u20AC sign"},
      {std::string("ab\0cd", 5), u"ab"},
      {std::string(255, 'x'), std::u16string(99, u'x')},
  };
  for (const Case& c : cases) {
    auto p = Parse(AiffC(CommonFields{}, "NONE", &c.name));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetString(*p, prop::kAudioCodecName), c.expected) << c.name;
  }
}

TEST(AiffParser, CompressionNameCutShortByTheFileLeavesTheTypeAsTheName) {
  std::string name = "twelve bytes";
  std::vector<uint8_t> bytes = AiffC(CommonFields{}, "NONE", &name);
  bytes.resize(bytes.size() - 6);  // ends inside the name (and its pad byte)
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"NONE");
  EXPECT_TRUE(GetAudioFormat(*p).has_value());
  EXPECT_EQ(GetU32(*p, prop::kContainerSubtype), 600u);
}

TEST(AiffParser, EmptyCompressionNameReadsNothingAndTheTypeNamesTheCodec) {
  // The length byte is the file's last byte: nothing follows to read.
  std::string empty;
  std::vector<uint8_t> bytes = AiffC(CommonFields{}, "ulaw", &empty);
  ASSERT_EQ(bytes.back(), 0);
  bytes.pop_back();  // the pad byte
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"ulaw");
}

TEST(AiffParser, FileEndingInsideTheSampleRateIsAcceptedWithoutAudioDetails) {
  std::vector<uint8_t> bytes = PlainAiff();
  bytes.resize(12 + 8 + 8 +
               9);  // FORM header, form type, COMM header, 8 bytes of fields, 9 of the rate
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetU32(*p, prop::kContainerType), 6u);
  EXPECT_EQ(GetU32(*p, prop::kContainerSubtype), 600u);
  EXPECT_EQ(GetI32(*p, prop::kHasAudio), 1);
  EXPECT_EQ(p->Lookup(prop::kAudioFormat), nullptr);
  EXPECT_EQ(p->Lookup(prop::kAudioCodecName), nullptr);
  EXPECT_EQ(p->Lookup(prop::kDuration), nullptr);
  EXPECT_EQ(p->Lookup(prop::kAudioBitrate), nullptr);
}

TEST(AiffParser, CommonChunkShorterThan18BytesIsRejected) {
  for (uint32_t size : {0u, 17u}) {
    std::vector<uint8_t> bytes = PlainAiff();
    ByteWriter size_field;
    size_field.U32BE(size);
    std::copy(size_field.Data().begin(), size_field.Data().end(), bytes.begin() + 16);
    EXPECT_EQ(Parse(bytes), nullptr) << size;
  }
}

// --- the word scan ---

TEST(AiffWordScan, FindsTheCommonChunkBehindOtherChunks) {
  CommonFields fields;
  fields.channels = 1;
  // A comment chunk of 26 bytes puts the common chunk at offset 46, halfway
  // between two four-byte steps from offset 8.
  std::vector<uint8_t> misaligned = Form([&](ByteWriter& w) {
    w.Fourcc("AIFF");
    w.ChunkBE("COMT", [](ByteWriter& b) {
      b.U16BE(1).U32BE(0).U16BE(0).U16BE(16).Text("Processed by me!");
    });
    w.ChunkBE("COMM", [&](ByteWriter& b) { test::WriteCommonFields(b, fields); });
  });
  ASSERT_EQ(misaligned[46], 'C');
  // "COMT" and "INST" are passed over like any other word, even where what
  // follows them would pass for a common chunk.
  std::vector<uint8_t> comment_and_instrument = Form([&](ByteWriter& w) {
    w.Fourcc("AIFF");
    w.ChunkBE("COMT", [](ByteWriter& b) { b.U16BE(5).U32BE(7).U16BE(3).Zeros(16); });
    w.ChunkBE("INST", [](ByteWriter& b) { b.U16BE(4).Zeros(18); });
    w.ChunkBE("COMM", [&](ByteWriter& b) { test::WriteCommonFields(b, fields); });
  });
  for (const auto& bytes : {misaligned, comment_and_instrument}) {
    auto p = Parse(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetAudioFormat(*p)->channels, 1);
    EXPECT_EQ(GetAudioFormat(*p)->samplesPerSec, 44100u);
    EXPECT_EQ(GetU32(*p, prop::kDuration), 10000u);
  }
}

TEST(AiffWordScan, CommonChunkAtAnOddOffsetIsNotFound) {
  std::vector<uint8_t> bytes = Form([](ByteWriter& w) {
    w.Fourcc("AIFF").U8(0);
    w.ChunkBE("COMM", [](ByteWriter& b) { test::WriteCommonFields(b, CommonFields{}); });
  });
  EXPECT_EQ(Parse(bytes), nullptr);
}

TEST(AiffWordScan, FormWithoutCommonChunkIsRejected) {
  EXPECT_EQ(Parse(Form([](ByteWriter& w) { w.Fourcc("AIFF"); })), nullptr);
  EXPECT_EQ(Parse(Form([](ByteWriter&) {})), nullptr);
  EXPECT_EQ(Parse(Form([](ByteWriter& w) {
              w.Fourcc("AIFF").ChunkBE("SSND", [](ByteWriter& b) { b.Zeros(1000); });
            })),
            nullptr);
}

TEST(AiffWordScan, FormClaiming200MegabytesFailsAtTheEndOfTheData) {
  ByteWriter w;
  w.Fourcc("FORM").U32BE(200000000).Fourcc("AIFF").Fill(0x55, 4000);
  VectorSource source(w.Take());
  ByteReader reader(&source);
  PropertyStore store;
  AiffAuParser parser(&reader, &store);
  EXPECT_EQ(parser.Parse(), kFail);
  EXPECT_LT(source.reads, 20u);  // read in blocks, not byte by byte
  EXPECT_LT(source.seeks, 5u);
}

// 200 MB of bytes without a common chunk, made up as they are read.
class EndlessFormSource : public ByteSource {
 public:
  static constexpr uint64_t kSize = 200000000;
  uint64_t GetSize() override { return kSize; }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    ++reads;
    *count = 0;
    if (position_ >= kSize || size == 0) return 0;
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(size, kSize - position_));
    auto* out = static_cast<uint8_t*>(buffer);
    // A header, then "ABCDEFG" repeated: no "COMM" anywhere.
    static const uint8_t kHeader[12] = {'F',  'O',  'R', 'M', 0x0B, 0xEB,
                                        0xC1, 0xF8, 'A', 'I', 'F',  'F'};
    static const std::vector<uint8_t> kPattern = [] {
      std::vector<uint8_t> bytes(7 * 10000);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i % 7);
      return bytes;
    }();
    for (uint32_t i = 0; i < take;) {
      uint64_t at = position_ + i;
      if (at < sizeof kHeader) {
        out[i++] = kHeader[at];
        continue;
      }
      auto phase = static_cast<uint32_t>((at - sizeof kHeader) % 7);
      uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(kPattern.size()) - phase, take - i);
      std::memcpy(out + i, kPattern.data() + phase, n);
      i += n;
    }
    position_ += take;
    *count = take;
    return 1;
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    ++seeks;
    if (whence == kSeekBegin) position_ = static_cast<uint64_t>(distance);
    if (whence == kSeekCurrent) position_ += static_cast<uint64_t>(distance);
    return 1;
  }
  uint64_t reads = 0;
  uint64_t seeks = 0;

 private:
  uint64_t position_ = 0;
};

TEST(AiffWordScan, ScanOfA200MegabyteFormIsBoundedAndReadsInBlocks) {
  // Through the block cache every open reads through: the scan's small
  // reads come from whole blocks of the source.
  EndlessFormSource source;
  HostSource cached(&source);
  ByteReader reader(&cached);
  PropertyStore store;
  AiffAuParser parser(&reader, &store);
  EXPECT_EQ(parser.Parse(), kFail);
  EXPECT_LT(source.reads, 200000000u / 16384);
  EXPECT_LT(source.seeks, 5u);
}

TEST(AiffWordScan, SourceClaimingMoreThanItHoldsStopsWhenNothingArrives) {
  std::vector<uint8_t> bytes = Form([](ByteWriter& w) { w.Fourcc("AIFF").Zeros(13); });
  EXPECT_EQ(ParseReportingSize(bytes, 200000000), nullptr);
}

TEST(AiffWordScan, SourceClaimingLessEndsTheScanAtItsSize) {
  std::vector<uint8_t> bytes = PlainAiff();
  // The common chunk's identifier starts at 12: a size of 12 hides it.
  EXPECT_EQ(ParseReportingSize(bytes, 12), nullptr);
  EXPECT_NE(ParseReportingSize(bytes, 13), nullptr);
}

// A host source that hands out at most three bytes per read.
class TrickleSource : public VectorSource {
 public:
  using VectorSource::VectorSource;
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    return VectorSource::Read(buffer, std::min<uint32_t>(size, 3), count);
  }
};

TEST(AiffWordScan, SourceDeliveringFewBytesPerReadStillYieldsWholeWords) {
  std::string name = "not compressed";
  CommonFields fields;
  fields.frames = 88200;
  TrickleSource source(AiffC(fields, "NONE", &name));
  ByteReader reader(&source);
  PropertyStore store;
  AiffAuParser parser(&reader, &store);
  ASSERT_EQ(parser.Parse(), kOk);
  EXPECT_EQ(GetString(store, prop::kAudioCodecName), u"not compressed");
  EXPECT_EQ(GetAudioFormat(store)->samplesPerSec, 44100u);
  EXPECT_EQ(GetU32(store, prop::kDuration), 2000u);
}

TEST(AiffWordScan, PassingOverOtherWordsNeedsASeekableSource) {
  auto parse_refusing_seeks = [](const std::vector<uint8_t>& bytes) {
    VectorSource source(bytes);
    source.refuse_seeks = true;
    ByteReader reader(&source);
    PropertyStore store;
    AiffAuParser parser(&reader, &store);
    return parser.Parse();
  };
  // Plain AIFF: only the form type stands before the common chunk.
  EXPECT_EQ(parse_refusing_seeks(PlainAiff()), kOk);
  // AIFF-C: the version chunk is passed over with a seek.
  EXPECT_EQ(parse_refusing_seeks(AiffC(CommonFields{}, "NONE")), kFail);
}

// --- AU ---

TEST(AuParser, EncodingNamesAndSampleWidths) {
  struct Row {
    uint32_t code;
    const char16_t* name;
    uint16_t bits;
  };
  const Row rows[] = {
      {1, u"8-bit ISDN u-law", 8},
      {2, u"8-bit linear PCM", 8},
      {3, u"16-bit linear PCM", 16},
      {4, u"24-bit linear PCM", 24},
      {5, u"32-bit linear PCM", 32},
      {6, u"32-bit float", 32},
      {7, u"64-bit double precision float", 64},
      {19, u"Weird NeXT encoding format (unsupported)", 0},
      {23, u"G721 32kbs ADPCM", 0},
      {24, u"G722 64 kbs ADPCM (unsupported)", 0},
      {25, u"G723 24kbs ADPCM", 0},
      {26, u"G723 40kbs ADPCM", 0},
      {27, u"8-bit ISDN A-law", 8},
      {0, u"Unknown", 0},
      {8, u"Unknown", 0},
      {0xFFFFFFFF, u"Unknown", 0},
  };
  for (const Row& row : rows) {
    AuFields fields;
    fields.encoding = row.code;
    fields.channels = 1;
    fields.sample_rate = 1;
    auto p = Parse(Au(fields, false, 48));
    ASSERT_NE(p, nullptr) << row.code;
    EXPECT_EQ(GetString(*p, prop::kAudioCodecName), row.name) << row.code;
    EXPECT_EQ(GetAudioFormat(*p)->bitsPerSample, row.bits) << row.code;
    // 48 data bytes at 1 Hz: one byte per second gives 48 s, wider samples fewer.
    std::optional<uint32_t> duration;
    if (row.bits != 0) duration = 48 / (row.bits / 8) * 1000;
    EXPECT_EQ(GetU32(*p, prop::kDuration), duration) << row.code;
  }
}

TEST(AuParser, BothByteOrdersGiveTheSameResult) {
  AuFields fields;  // 16-bit stereo at 8000 Hz
  struct Variant {
    bool little_endian;
    const char* magic;
  } variants[] = {
      {false, ".snd"},
      {true, "dns."},   // ".snd" stored little-endian
      {true, "\0ds."},  // 0x2E736400 stored little-endian, as sox -L writes it
  };
  for (const Variant& v : variants) {
    auto p = ParseReportingSize(Au(fields, v.little_endian, 0, v.magic), 24 + 64000);
    ASSERT_NE(p, nullptr) << v.little_endian;
    auto format = GetAudioFormat(*p);
    EXPECT_EQ(format->formatTag, 0);
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->samplesPerSec, 8000u);
    EXPECT_EQ(format->avgBytesPerSec, 0u);
    EXPECT_EQ(format->blockAlign, 0);
    EXPECT_EQ(format->bitsPerSample, 16);
    EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"16-bit linear PCM");
    EXPECT_EQ(GetU32(*p, prop::kDuration), 2000u);  // 16000 frames of 4 bytes
    EXPECT_EQ(GetU32(*p, prop::kAudioBitrate), (24 + 64000) * 8 / 2u);
    EXPECT_EQ(GetU32(*p, prop::kContainerType), 6u);
    EXPECT_EQ(GetU32(*p, prop::kContainerSubtype), 601u);
    EXPECT_EQ(GetI32(*p, prop::kHasAudio), 1);
  }
}

TEST(AuParser, DurationComesFromTheFileSizeAfterTheDataOffset) {
  struct Case {
    uint32_t data_offset;
    uint32_t channels;
    uint32_t rate;
    uint64_t file_size;
    std::optional<uint32_t> duration;
    std::optional<uint32_t> bitrate;
  };
  const Case cases[] = {
      // The data size field (0xFFFFFFFF here) plays no part.
      {24, 2, 8000, 24 + 32000, 1000, (24 + 32000) * 8},
      // Just under a second: 7999 frames are 999 ms, truncated.
      {100, 2, 8000, 100 + 31999, 999, (100 + 31999) * 8000 / 999},
      {1000, 2, 8000, 1000, 0, std::nullopt},  // no samples
      // An offset beyond the end of the file gives no duration at all.
      {0xFFFFFFFF, 2, 8000, 32024, std::nullopt, std::nullopt},
      {32025, 2, 8000, 32024, std::nullopt, std::nullopt},
      {24, 0, 8000, 32024, std::nullopt, std::nullopt},
      {24, 2, 0, 32024, std::nullopt, std::nullopt},
      // Channels beyond 16 bits: nChannels keeps the low bits, the frame size
      // uses them all (64-bit product): 2^31 channels of 2 bytes make frames
      // of 4 GiB, none of which the file holds.
      {24, 0x10002, 8000, 24 + 8000ull * 131076, 1000,
       static_cast<uint32_t>((24 + 8000ull * 131076) * 8)},
      {24, 0x80000000u, 8000, 100000, 0, std::nullopt},
      // 2^32 + 1 frames at 1 Hz: more milliseconds than the property holds;
      // the bit rate is taken over the true duration.
      {24, 1, 1, 24 + (uint64_t{1} << 33) + 2, UINT32_MAX,
       static_cast<uint32_t>((24 + (uint64_t{1} << 33) + 2) * 8000 /
                             (((uint64_t{1} << 32) + 1) * 1000))},
  };
  for (const Case& c : cases) {
    AuFields fields;
    fields.data_offset = c.data_offset;
    fields.channels = c.channels;
    fields.sample_rate = c.rate;
    auto p = ParseReportingSize(Au(fields), c.file_size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetU32(*p, prop::kDuration), c.duration) << c.data_offset << " " << c.file_size;
    EXPECT_EQ(GetU32(*p, prop::kAudioBitrate), c.bitrate) << c.data_offset << " " << c.file_size;
    EXPECT_EQ(GetAudioFormat(*p)->channels, static_cast<uint16_t>(c.channels));
  }
}

TEST(AuParser, HeaderCutShortReadsMissingFieldsAsZero) {
  std::vector<uint8_t> bytes = Au(AuFields{});
  bytes.resize(16);  // magic, offset, size, encoding; no rate, no channels
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetAudioFormat(*p)->samplesPerSec, 0u);
  EXPECT_EQ(GetAudioFormat(*p)->channels, 0);
  EXPECT_EQ(GetString(*p, prop::kAudioCodecName), u"16-bit linear PCM");
  EXPECT_EQ(p->Lookup(prop::kDuration), nullptr);
  EXPECT_EQ(GetU32(*p, prop::kContainerSubtype), 601u);
}

TEST(AiffAuParser, OtherMagicsAreRejected) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {'F', 'O', 'R'},
      {'R', 'I', 'F', 'F', 0, 0, 0, 0},
      {'.', 's', 'n', 'D', 0, 0, 0, 24},
      {'d', 'n', 's', ',', 24, 0, 0, 0},
      {'f', 'o', 'r', 'm'},
  };
  for (const auto& bytes : inputs) EXPECT_EQ(Parse(bytes), nullptr) << bytes.size();
}

}  // namespace
TEST(AiffParser, TextChunksAndAnId3ChunkGiveTheTags) {
  std::vector<uint8_t> bytes = Form([](ByteWriter& w) {
    w.Fourcc("AIFF");
    w.ChunkBE(
        "NAME", [](ByteWriter& b) { b.Text("Odd"); }, true);  // padded to even
    w.ChunkBE(
        "AUTH", [](ByteWriter& b) { b.Text("Caf\xE9"); }, true);
    w.ChunkBE(
        "(c) ", [](ByteWriter& b) { b.Text("2024 Me"); }, true);
    w.ChunkBE(
        "ANNO", [](ByteWriter& b) { b.Text("first"); }, true);
    w.ChunkBE(
        "ANNO", [](ByteWriter& b) { b.Text("second"); }, true);
    w.ChunkBE("COMM", [](ByteWriter& b) { test::WriteCommonFields(b, CommonFields{}); });
    w.ChunkBE("SSND", [](ByteWriter& b) { b.Zeros(8 + 64); });
    w.ChunkBE("ID3 ", [](ByteWriter& c) {
      c.Text("ID3").U8(3).U8(0).U8(0).U32BE(2 * (10 + 5));
      c.Text("TIT2").U32BE(5).U16BE(0).U8(0).Text("Tagx");
      c.Text("TALB").U32BE(5).U16BE(0).U8(0).Text("Alb!");
    });
  });
  auto p = Parse(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetString(*p, prop::kTitle), u"Odd");
  EXPECT_EQ(GetString(*p, prop::kAuthor), u"Café");
  EXPECT_EQ(GetString(*p, prop::kCopyright), u"2024 Me");
  EXPECT_EQ(GetString(*p, prop::kComment), u"first");
  EXPECT_EQ(GetString(*p, prop::kAlbum), u"Alb!");  // the ID3 title is not taken over NAME
  EXPECT_EQ(GetString(*p, prop::kAudioCodecId), u"NONE");
  EXPECT_EQ(GetU32(*p, prop::kAudioStreamCount), 1u);
}

}  // namespace klarvo
