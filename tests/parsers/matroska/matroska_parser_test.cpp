// MatroskaParser over files built in code: the document types, the walk
// and the seeks, the tracks and their codecs, the tags and the bounds.
#include "parsers/matroska/matroska_parser.h"

#include <gtest/gtest.h>

#include "io/host_source.h"
#include "model/property_ids.h"
#include "parsers/matroska/matroska_fixtures.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes) {
  return ParseWith<MatroskaParser>(bytes);
}

// A parse that also reports what the source was asked for, through the
// block cache every open reads a source through.
struct CountedParse {
  std::unique_ptr<PropertyStore> store;
  uint64_t reads = 0;
  uint64_t bytesRead = 0;
};

CountedParse ParseCounting(const std::vector<uint8_t>& bytes) {
  VectorSource source(bytes);
  HostSource cached(&source);
  ByteReader reader(&cached);
  CountedParse result;
  result.store = std::make_unique<PropertyStore>();
  MatroskaParser parser(&reader, result.store.get());
  if (parser.Parse() != kOk) result.store.reset();
  result.reads = source.reads;
  result.bytesRead = source.bytes_read;
  return result;
}

void InfoAndTracks(EbmlWriter& s) {
  InfoElement(s, 2500.0);
  PlainTracks(s);
}

TEST(MatroskaParserTest, DocTypeNamesTheSubtypeAndAnythingElseIsRefused) {
  auto matroska = Parse(MatroskaFile(InfoAndTracks, "matroska"));
  ASSERT_TRUE(matroska);
  EXPECT_EQ(GetU32(*matroska, prop::kContainerType), 270u);
  EXPECT_EQ(GetU32(*matroska, prop::kContainerSubtype), 700u);
  auto webm = Parse(MatroskaFile(InfoAndTracks, "webm"));
  ASSERT_TRUE(webm);
  EXPECT_EQ(GetU32(*webm, prop::kContainerSubtype), 701u);
  EXPECT_FALSE(Parse(MatroskaFile(InfoAndTracks, "mkv")));
  EXPECT_FALSE(Parse(MatroskaFile(InfoAndTracks, "")));
  // An EBML header alone, or followed by something that is not a Segment.
  EbmlWriter alone;
  EbmlHeader(alone, "webm");
  EXPECT_FALSE(Parse(alone.Data()));
  alone.Master(kIdInfo, [](EbmlWriter&) {});
  EXPECT_FALSE(Parse(alone.Take()));
  EXPECT_FALSE(Parse(EbmlWriter().Uint(0x4286, 1).Take()));
}

TEST(MatroskaParserTest, ReportsTheTracksOfAPlainFile) {
  auto store = Parse(MatroskaFile(InfoAndTracks));
  ASSERT_TRUE(store);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 2500u);
  EXPECT_EQ(GetU32(*store, prop::kVideoDuration), 2500u);
  EXPECT_EQ(GetU32(*store, prop::kAudioDuration), 2500u);
  EXPECT_EQ(GetI32(*store, prop::kHasVideo), 1);
  EXPECT_EQ(GetI32(*store, prop::kHasAudio), 1);
  EXPECT_EQ(GetU16(*store, prop::kPictureWidth), 320);
  EXPECT_EQ(GetU16(*store, prop::kPictureHeight), 240);
  EXPECT_EQ(GetDouble(*store, prop::kFrameRate), 25.0);
  EXPECT_EQ(GetDouble(*store, prop::kAspectRatio), 320.0 / 240.0);
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8");
  EXPECT_EQ(GetString(*store, prop::kVideoCodecId), u"vp8");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Opus");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"opus");
  auto format = GetAudioFormat(*store);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->formatTag, 0);
  EXPECT_EQ(format->channels, 2);
  EXPECT_EQ(format->samplesPerSec, 48000u);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), 1u);
  EXPECT_EQ(GetU32(*store, prop::kSubtitleStreamCount), 0u);
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 0);
  EXPECT_EQ(GetString(*store, prop::kEncoder), u"test writer");
}

TEST(MatroskaParserTest, DurationsAsEightAndFourByteFloatsInScaledTicks) {
  struct Case {
    bool narrow;
    double duration;
    uint64_t scale;
    uint32_t ms;
  } cases[] = {
      {false, 1234.5, 1000000, 1234}, {true, 1234.5f, 1000000, 1234},
      {false, 90000.0, 100000, 9000},  // ticks of 0.1 ms
      {true, 2.0f, 1000000000, 2000},  // ticks of one second
      {false, 441000.0, 22675, 9999},  // sample-accurate ticks
  };
  for (const Case& c : cases) {
    auto bytes = MatroskaFile([&](EbmlWriter& s) {
      s.Master(kIdInfo, [&](EbmlWriter& i) {
        i.Uint(kIdTimestampScale, c.scale);
        if (c.narrow) {
          i.Float32(kIdDuration, static_cast<float>(c.duration));
        } else {
          i.Float(kIdDuration, c.duration);
        }
      });
      PlainTracks(s);
    });
    auto store = Parse(bytes);
    ASSERT_TRUE(store);
    EXPECT_EQ(GetU32(*store, prop::kDuration), c.ms) << c.duration << " x " << c.scale;
  }
}

TEST(MatroskaParserTest, UnknownSizeSegmentAndClusters) {
  // A live stream: nothing knows its size, and Info and Tracks come first.
  auto live = MatroskaFile(
      [](EbmlWriter& s) {
        InfoAndTracks(s);
        s.UnknownMaster(kIdCluster, [](EbmlWriter& c) {
          c.Uint(kIdTimestamp, 0).Id(kIdSimpleBlock).Size(20).Zeros(20);
        });
        s.UnknownMaster(kIdCluster, [](EbmlWriter& c) { c.Uint(kIdTimestamp, 40); });
      },
      "webm", true);
  auto store = Parse(live);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8");
  EXPECT_EQ(GetU32(*store, prop::kDuration), 2500u);

  // Tracks behind a cluster of unknown size, without a SeekHead: the
  // cluster's children are passed over up to the next top-level element.
  auto late = MatroskaFile(
      [](EbmlWriter& s) {
        InfoElement(s, 100.0);
        s.UnknownMaster(kIdCluster, [](EbmlWriter& c) {
          c.Uint(kIdTimestamp, 0);
          for (int i = 0; i < 10; ++i) c.Id(kIdSimpleBlock).Size(30).Zeros(30);
        });
        PlainTracks(s);
      },
      "matroska", true);
  store = Parse(late);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Opus");
}

TEST(MatroskaParserTest, SeekHeadReachesTagsAndCuesPastTheClusters) {
  EbmlWriter w;
  EbmlHeader(w, "matroska");
  SeekHeadWriter seeks(w);
  w.Master(kIdSegment, [&](EbmlWriter& s) {
    size_t start = s.Mark();
    seeks.Write({kIdInfo, kIdTracks, kIdTags, kIdCues});
    seeks.Point(0, start);
    InfoElement(s, 400.0);
    seeks.Point(1, start);
    PlainTracks(s);
    for (int i = 0; i < 20; ++i) ClusterElement(s, 4000);
    seeks.Point(3, start);
    s.Master(kIdCues, [](EbmlWriter& c) { c.Zeros(0); });
    seeks.Point(2, start);
    s.Master(kIdTags, [](EbmlWriter& t) { TagElement(t, 0, {{"TITLE", "Behind"}}); });
  });
  std::vector<uint8_t> bytes = w.Take();
  CountedParse parse = ParseCounting(bytes);
  ASSERT_TRUE(parse.store);
  EXPECT_EQ(GetString(*parse.store, prop::kTitle), u"Behind");
  EXPECT_EQ(GetI32(*parse.store, prop::kSeekable), 1);
  // One window at the start, one at the end: the clusters are not read.
  EXPECT_LE(parse.reads, 2u);
  EXPECT_LT(parse.bytesRead, 2u * MatroskaParser::kWindowSize);

  // Without the SeekHead the walk stops at the first cluster.
  auto unseekable = Parse(MatroskaFile([](EbmlWriter& s) {
    InfoAndTracks(s);
    ClusterElement(s);
    s.Master(kIdCues, [](EbmlWriter&) {});
    s.Master(kIdTags, [](EbmlWriter& t) { TagElement(t, 0, {{"TITLE", "Behind"}}); });
  }));
  ASSERT_TRUE(unseekable);
  EXPECT_FALSE(GetString(*unseekable, prop::kTitle));
  EXPECT_EQ(GetI32(*unseekable, prop::kSeekable), 0);
}

TEST(MatroskaParserTest, ASeekHeadNamesASecondOne) {
  // The first SeekHead names only a second one behind the clusters, which
  // names the Tags.
  EbmlWriter w;
  EbmlHeader(w, "matroska");
  SeekHeadWriter first(w);
  SeekHeadWriter second(w);
  w.Master(kIdSegment, [&](EbmlWriter& s) {
    size_t start = s.Mark();
    first.Write({kIdSeekHead});
    InfoAndTracks(s);
    ClusterElement(s, 1000);
    size_t tags = s.Mark();
    s.Master(kIdTags, [](EbmlWriter& t) { TagElement(t, 0, {{"ARTIST", "Chained"}}); });
    first.Point(0, start);
    second.Write({kIdTags});
    second.Point(0, start, tags);
  });
  auto store = Parse(w.Take());
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kAuthor), u"Chained");
}

TEST(MatroskaParserTest, ABrokenSeekHeadStillLeavesTheWalk) {
  // The SeekHead names Tracks where there are none: the walk that stopped
  // at the first cluster goes on and finds them after the clusters.
  EbmlWriter w;
  EbmlHeader(w, "matroska");
  SeekHeadWriter seeks(w);
  w.Master(kIdSegment, [&](EbmlWriter& s) {
    size_t start = s.Mark();
    seeks.Write({kIdTracks});
    InfoElement(s, 900.0);
    seeks.Point(0, start);
    ClusterElement(s);
    ClusterElement(s);
    PlainTracks(s);
  });
  auto store = Parse(w.Take());
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8");
}

TEST(MatroskaParserTest, SeekEntriesThatMissTheirElementAreIgnored) {
  EbmlWriter w;
  EbmlHeader(w, "matroska");
  SeekHeadWriter seeks(w);
  w.Master(kIdSegment, [&](EbmlWriter& s) {
    size_t start = s.Mark();
    seeks.Write({kIdTags, kIdCues, kIdTracks});
    InfoAndTracks(s);
    seeks.Point(0, start);  // at a cluster, not at Tags
    seeks.Point(1, start);  // Cues too
    ClusterElement(s);
  });
  std::vector<uint8_t> bytes = w.Take();
  // The third entry was never filled in: it points at the SeekHead itself.
  auto store = Parse(bytes);
  ASSERT_TRUE(store);
  EXPECT_EQ(GetI32(*store, prop::kSeekable), 0);
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8");
}

TEST(MatroskaParserTest, FrameRateFromDefaultDurationAlone) {
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    s.Master(kIdTracks, [](EbmlWriter& t) {
      t.Master(kIdTrackEntry, [](EbmlWriter& e) {
        e.Uint(kIdTrackType, 1).String(kIdCodecId, "V_VP9").Uint(kIdDefaultDuration, 33366667);
      });
    });
  }));
  ASSERT_TRUE(store);
  EXPECT_NEAR(*GetDouble(*store, prop::kFrameRate), 30000.0 / 1001.0, 1e-5);
  EXPECT_FALSE(GetU16(*store, prop::kPictureWidth));
  EXPECT_FALSE(GetDouble(*store, prop::kAspectRatio));
  EXPECT_FALSE(GetU32(*store, prop::kDuration));
  EXPECT_EQ(GetString(*store, prop::kVideoCodecId), u"vp9");
  EXPECT_EQ(GetI32(*store, prop::kHasAudio), 0);
}

TEST(MatroskaParserTest, BlockGroupsWithoutLacing) {
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    InfoElement(s, 80.0);
    s.Master(kIdTracks, [](EbmlWriter& t) {
      t.Master(kIdTrackEntry, [](EbmlWriter& e) {
        e.Uint(kIdTrackNumber, 1).Uint(kIdTrackType, 2).Uint(kIdFlagLacing, 0);
        e.String(kIdCodecId, "A_PCM/INT/LIT");
        e.Master(kIdAudio, [](EbmlWriter& a) {
          a.Float(kIdSamplingFrequency, 8000).Uint(kIdChannels, 2).Uint(kIdBitDepth, 16);
        });
      });
    });
    for (int i = 0; i < 2; ++i) {
      s.Master(kIdCluster, [&](EbmlWriter& c) {
        c.Uint(kIdTimestamp, 40 * i);
        c.Master(kIdBlockGroup, [](EbmlWriter& g) {
          // Track 1, timestamp 0, no lacing flags, then the samples.
          g.Id(kIdBlock).Size(4 + 320).Raw({0x81, 0, 0, 0}).Zeros(320);
        });
      });
    }
  }));
  ASSERT_TRUE(store);
  auto format = GetAudioFormat(*store);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->blockAlign, 4);
  EXPECT_EQ(format->avgBytesPerSec, 32000u);
  EXPECT_EQ(format->bitsPerSample, 16);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"PCM");
  EXPECT_EQ(GetString(*store, prop::kAudioCodecId), u"A_PCM/INT/LIT");
}

}  // namespace
}  // namespace klarvo::test
