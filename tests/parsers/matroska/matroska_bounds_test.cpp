// Damaged and hostile Matroska files: sizes that overrun their parent or
// state 2^56 bytes, deep nesting, elements too large to read, and the caps
// on what one open reads.
#include <gtest/gtest.h>

#include "io/host_source.h"
#include "model/property_ids.h"
#include "parsers/matroska/ebml_vint.h"
#include "parsers/matroska/matroska_fixtures.h"
#include "parsers/matroska/matroska_parser.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

struct CountedParse {
  std::unique_ptr<PropertyStore> store;
  uint64_t reads = 0;
  uint64_t bytesRead = 0;
};

CountedParse ParseCounting(const std::vector<uint8_t>& bytes, bool refuseSeeks = false) {
  // Through the block cache every open reads a source through.
  VectorSource source(bytes);
  HostSource cached(&source);
  ByteReader reader(&cached);
  CountedParse result;
  result.store = std::make_unique<PropertyStore>();
  source.refuse_seeks = refuseSeeks;
  MatroskaParser parser(&reader, result.store.get());
  if (parser.Parse() != kOk) result.store.reset();
  result.reads = source.reads;
  result.bytesRead = source.bytes_read;
  return result;
}

std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes) {
  return ParseCounting(bytes).store;
}

TEST(MatroskaBoundsTest, SizesThatOverrunTheirParent) {
  // A TrackEntry larger than its Tracks: the entries before it stand.
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    InfoElement(s, 500.0);
    s.Master(kIdTracks, [](EbmlWriter& t) {
      AudioEntry(t, 1, "A_FLAC", 44100, 2);
      t.Id(kIdTrackEntry).Size(4000).Uint(kIdTrackType, 1);
    });
  }));
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"FLAC");
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 0u);

  // Info overrunning the Segment is not read; the Segment itself may state
  // more than the file holds (a file cut short).
  store = Parse(MatroskaFile([](EbmlWriter& s) {
    PlainTracks(s);
    s.MasterStating(kIdInfo, 5000, [](EbmlWriter& i) { i.Float(kIdDuration, 100.0); });
  }));
  ASSERT_TRUE(store);
  EXPECT_FALSE(GetU32(*store, prop::kDuration));
  EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8");
  EbmlWriter cut;
  EbmlHeader(cut, "webm");
  cut.MasterStating(kIdSegment, 1000000, [](EbmlWriter& s) {
    InfoElement(s, 700.0);
    PlainTracks(s);
    s.Id(kIdCluster).Size(900000).Zeros(100);
  });
  store = Parse(cut.Take());
  ASSERT_TRUE(store);
  EXPECT_EQ(GetU32(*store, prop::kDuration), 700u);

  // An EBML header larger than the file: not Matroska.
  EbmlWriter header;
  header.MasterStating(kIdEbml, 100, [](EbmlWriter& h) { h.String(kIdDocType, "matroska"); });
  EXPECT_FALSE(Parse(header.Take()));
}

TEST(MatroskaBoundsTest, SizesOfTwoToTheFiftySix) {
  // The largest size eight bytes can state, on a Void and on a Cluster
  // before Info: the walk ends there, nothing overflows.
  for (uint64_t id : {kIdVoid, kIdCluster, kIdTags}) {
    auto store = Parse(MatroskaFile([&](EbmlWriter& s) {
      PlainTracks(s);
      s.Id(id).Size(ebml::kMaxKnownSize, 8).Zeros(16);
      InfoElement(s, 100.0);
    }));
    ASSERT_TRUE(store) << id;
    EXPECT_FALSE(GetU32(*store, prop::kDuration)) << id;
    EXPECT_EQ(GetString(*store, prop::kVideoCodecName), u"VP8") << id;
  }
  // Inside a master in memory, and as a SeekPosition.
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    s.Master(kIdSeekHead, [](EbmlWriter& h) {
      h.Master(kIdSeek, [](EbmlWriter& e) {
        e.Binary(kIdSeekId, {0x12, 0x54, 0xC3, 0x67}).Uint(kIdSeekPosition, ebml::kMaxKnownSize);
      });
    });
    s.Master(kIdTracks,
             [](EbmlWriter& t) { t.Id(kIdTrackEntry).Size(ebml::kMaxKnownSize, 8).Zeros(4); });
  }));
  ASSERT_TRUE(store);
  EXPECT_EQ(GetU32(*store, prop::kVideoStreamCount), 0u);
}

TEST(MatroskaBoundsTest, DeepNestingIsWalkedNoFurtherThanTheLimit) {
  // SimpleTags nested a thousand deep, then masters of unknown size nested
  // inside each other.
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    PlainTracks(s);
    s.Master(kIdTags, [](EbmlWriter& t) {
      t.Master(kIdTag, [](EbmlWriter& g) {
        std::function<void(EbmlWriter&, int)> nest = [&](EbmlWriter& w, int depth) {
          w.Master(kIdSimpleTag, [&](EbmlWriter& x) {
            x.String(kIdTagName, "TITLE").String(kIdTagString, "deep");
            if (depth > 0) nest(x, depth - 1);
          });
        };
        nest(g, 1000);
      });
    });
    for (int i = 0; i < 1000; ++i) s.Id(kIdTracks).UnknownSize();
  }));
  ASSERT_TRUE(store);
  EXPECT_EQ(GetString(*store, prop::kTitle), u"deep");
}

TEST(MatroskaBoundsTest, ElementsLargerThanTheReadLimitArePassedOver) {
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    InfoElement(s, 300.0);
    s.Master(kIdTags, [](EbmlWriter& t) {
      TagElement(t, 0, {{"TITLE", "Too far"}});
      t.Id(kIdVoid).Size(MatroskaParser::kMaxElementRead).Zeros(MatroskaParser::kMaxElementRead);
    });
    PlainTracks(s);
  }));
  ASSERT_TRUE(store);
  EXPECT_FALSE(GetString(*store, prop::kTitle));
  EXPECT_EQ(GetString(*store, prop::kAudioCodecName), u"Opus");
  EXPECT_EQ(GetU32(*store, prop::kDuration), 300u);
}

TEST(MatroskaBoundsTest, ReadsStayWithinTheirCaps) {
  // SeekHeads whose entries point at Tags elements of nearly a mebibyte
  // each: the reads stay within the budget. Tags read as a stream cost the
  // headers of their children and the stored text, not their whole size.
  EbmlWriter w;
  EbmlHeader(w, "matroska");
  SeekHeadWriter seeks(w);
  constexpr size_t kTagsElements = 8;
  w.Master(kIdSegment, [&](EbmlWriter& s) {
    size_t start = s.Mark();
    seeks.Write(std::vector<uint64_t>(kTagsElements, kIdTags));
    InfoElement(s, 100.0);
    PlainTracks(s);
    ClusterElement(s);
    for (size_t i = 0; i < kTagsElements; ++i) {
      seeks.Point(i, start);
      s.Master(kIdTags, [](EbmlWriter& t) {
        TagElement(t, 0, {{"COMMENT", std::string(MatroskaParser::kMaxElementRead - 64, 'c')}});
      });
    }
  });
  CountedParse parse = ParseCounting(w.Take());
  ASSERT_TRUE(parse.store);
  EXPECT_LE(parse.bytesRead, MatroskaParser::kMaxBytesRead);
  EXPECT_LT(parse.bytesRead, MatroskaParser::kMaxElementRead);
  EXPECT_EQ(GetString(*parse.store, prop::kComment),
            std::u16string(matroska::kMaxTagValueBytes, u'c'));
}

TEST(MatroskaBoundsTest, ManyTracksAndTagsAreCapped) {
  auto store = Parse(MatroskaFile([](EbmlWriter& s) {
    s.Master(kIdTracks, [](EbmlWriter& t) {
      for (int i = 0; i < 3000; ++i)
        t.Master(kIdTrackEntry, [](EbmlWriter& e) { e.Uint(kIdTrackType, 2); });
    });
    s.Master(kIdTags, [](EbmlWriter& t) {
      t.Master(kIdTag, [](EbmlWriter& g) {
        for (int i = 0; i < 5000; ++i) SimpleTag(g, "X", "y");
        SimpleTag(g, "TITLE", "past the cap");
      });
    });
  }));
  ASSERT_TRUE(store);
  EXPECT_EQ(GetU32(*store, prop::kAudioStreamCount), matroska::kMaxTracks);
  EXPECT_FALSE(GetString(*store, prop::kTitle));
}

TEST(MatroskaBoundsTest, ASourceThatCannotSeekIsReadFromWhereItStands) {
  auto bytes = MatroskaFile([](EbmlWriter& s) {
    InfoElement(s, 250.0);
    PlainTracks(s);
    ClusterElement(s);
  });
  CountedParse parse = ParseCounting(bytes, true);
  ASSERT_TRUE(parse.store);
  EXPECT_EQ(GetU32(*parse.store, prop::kDuration), 250u);
  EXPECT_EQ(parse.reads, 1u);
}

}  // namespace
}  // namespace klarvo::test
