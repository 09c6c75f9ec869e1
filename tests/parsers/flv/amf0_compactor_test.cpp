// The compact copy of script data: the metadata walk over it finds what the
// walk over the data itself finds, however the data is cut or nested.
#include "parsers/flv/amf0_compactor.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "parsers/flv/amf0_reader.h"
#include "parsers/flv/flv_fixtures.h"
#include "parsers/flv/flv_streams.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

// What the metadata walk over bytes comes to, as text; cut texts (found in
// cut) are read whole from original.
std::string Walk(const std::vector<uint8_t>& bytes,
                 const std::vector<Amf0Compactor::CutText>& cut = {},
                 const std::vector<uint8_t>& original = {}) {
  // Items read from here refer to text inside bytes, which the address comparison further down
  // relies on.
  Amf0Reader amf(bytes.data(), bytes.size());
  Amf0Item name;
  // The early exits return fixed words, so two walks that stop at the same stage still compare
  // equal.
  if (!amf.ReadItem(&name) || !name.IsText() || name.text != "onMetaData") return "no metadata";
  Amf0Type type;
  if (!amf.BeginMembers(&type)) return "no array";
  FlvMetadata m;
  ReadFlvMetadata(&amf, &m);
  std::ostringstream out;
  // Seventeen significant digits tell any two doubles apart, so a tag number changed by the copy
  // cannot hide behind rounding.
  out.precision(17);
  for (const auto* figure :
       {&m.duration, &m.width, &m.height, &m.frameRate, &m.videoDataRate, &m.audioDataRate,
        &m.audioSampleRate, &m.audioSampleSize, &m.videoCodecId, &m.audioCodecId}) {
    // A dash keeps a figure that was never set apart from one that was set to 0.
    out << (*figure ? std::to_string(**figure) : "-") << ' ';
  }
  out << (m.stereo ? (*m.stereo ? "stereo" : "mono") : "-") << '\n';
  for (size_t i = 0; i < m.tagCount; ++i) {
    const Amf0Item& value = m.tags[i].value;
    std::string text(value.text);
    for (const Amf0Compactor::CutText& c : cut) {
      // A cut text is recognised by its address: offset is where its shortened form starts in the
      // copy, while position and length give the full text in the original. Comparing contents
      // would not do, since two texts may share a beginning.
      if (reinterpret_cast<const char*>(bytes.data()) + c.offset == value.text.data()) {
        text.assign(reinterpret_cast<const char*>(original.data()) + c.position, c.length);
      }
    }
    out << m.tags[i].property << ' ' << static_cast<int>(value.type) << ' ' << value.number << ' '
        << text << '\n';
  }
  return out.str();
}

// The entries of cut hold offsets into copy, so the two belong together and have to come from the
// same run.
struct Compacted {
  std::vector<uint8_t> copy;
  std::vector<Amf0Compactor::CutText> cut;
};

// The key check tells the compactor which names the metadata walk cares about. The full size is
// passed as the limit, and for a truncated input that is simply the size of the truncated data.
Compacted Compact(const std::vector<uint8_t>& bytes) {
  VectorSource source(bytes);
  ByteReader reader(&source);
  Compacted c;
  Amf0Compactor(&reader, bytes.size(), &IsFlvMetadataKey).Run(&c.copy, &c.cut);
  return c;
}

// The walk over the original is the reference, so no expected output is written down: whatever it
// makes of damaged data, the copy has to lead to the same.
void ExpectSameWalk(const std::vector<uint8_t>& bytes) {
  Compacted c = Compact(bytes);
  EXPECT_EQ(Walk(c.copy, c.cut, bytes), Walk(bytes));
}

// Metadata with a member of every kind, nested objects and arrays, long
// and short texts, names of keys and of none, repeated keys.
std::vector<uint8_t> RichMetadata() {
  return OnMetaData(
      [](ByteWriter& a) {
        Amf0Key(a, "duration");
        Amf0Number(a, 12.5);
        Amf0Key(a, std::string(40, 'n'));
        Amf0String(a, "a member of no key");
        Amf0Key(a, "title");
        Amf0String(a, std::string(300, 'T'));
        // The title comes twice, first too long to be kept whole and then short, so the copy has
        // to preserve both the order and the repetition.
        Amf0Key(a, "title");
        Amf0String(a, "second title");
        Amf0Key(a, "artist");
        Amf0String(a, "Band");
        Amf0Key(a, "keyframes");
        Amf0Object(a, [](ByteWriter& k) {
          Amf0Key(k, "times");
          // A strict array: a 32-bit count, then values without names.
          k.U8(0x0A).U32BE(3);
          for (double t : {0.0, 1.0, 2.0}) Amf0Number(k, t);
          Amf0Key(k, "deep");
          Amf0Object(k, [](ByteWriter& d) {
            Amf0Key(d, "s");
            Amf0String(d, std::string(50, 's'));
            // An empty name ends an object only when the end marker 0x09 follows. Here a boolean
            // follows, so the name alone must not be taken for the end.
            Amf0Key(d, "");
            Amf0Bool(d, true);
          });
        });
        Amf0Key(a, "comment");
        // Marker 0x0C is a long string, whose length takes 32 bits instead of 16.
        a.U8(0x0C).U32BE(100).Fill('c', 100);
        Amf0Key(a, "description");
        // Marker 0x0F is an XML document, laid out like a long string.
        a.U8(0x0F).U32BE(20).Fill('x', 20);
        Amf0Key(a, "stereo");
        Amf0Bool(a, true);
        Amf0Key(a, "when");
        // A date is a double followed by a 16-bit time zone, ten bytes after the marker.
        a.U8(0x0B).U64BE(0).U16BE(0);
        Amf0Key(a, "ref");
        a.U8(0x07).U16BE(1);
        Amf0Key(a, "nothing");
        a.U8(0x05);
        Amf0Key(a, "unset");
        a.U8(0x06);
        Amf0Key(a, "typed");
        // A typed object puts a class name before its members, which then run up to the end marker
        // as in a plain object.
        a.U8(0x10).U16BE(5).Text("Klass");
        Amf0Key(a, "x");
        Amf0Number(a, 1);
        Amf0End(a);
        Amf0Key(a, "");
        Amf0Number(a, 3);
        Amf0Key(a, "track");
        Amf0Number(a, 7);
        Amf0Key(a, "width");
        // A known key with a value of the wrong type: the copy must keep the type, or the two
        // walks could differ on whether a width was given.
        Amf0String(a, "not a number");
        Amf0Key(a, "height");
        Amf0Number(a, 48);
      },
      17);
}

TEST(Amf0CompactorTest, EveryCutWalksAsTheDataDoes) {
  const std::vector<uint8_t> whole = RichMetadata();
  // Makes sure the walk gets as far as the long title; otherwise every comparison below could pass
  // on empty results.
  ASSERT_NE(Walk(whole).find("TTTT"), std::string::npos);
  // The prefixes end inside markers, lengths, names and texts in turn, from no data at all to the
  // whole.
  for (size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    ExpectSameWalk(std::vector<uint8_t>(whole.begin(), whole.begin() + size));
  }
  // The copy is a fraction of the data: the long texts are cut, and what
  // is stepped over is a byte per value.
  Compacted c = Compact(whole);
  EXPECT_LT(c.copy.size(), whole.size() / 3);
  EXPECT_EQ(c.cut.size(), 3u);  // the first title, the comment, the description
}

TEST(Amf0CompactorTest, LimitsMarkersAndOtherArraysAsTheWalk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Wraps a leaf string in the given number of objects. The title behind them shows whether the
  // walk still finds its place after the nest.
  auto nested = [](int levels) {
    return OnMetaData([levels](ByteWriter& a) {
      Amf0Key(a, "duration");
      Amf0Number(a, 1);
      // A std::function because the lambda calls itself, which it could not do through an auto
      // variable.
      std::function<void(ByteWriter&, int)> level = [&](ByteWriter& w, int left) {
        Amf0Key(w, "o");
        if (left == 0) {
          Amf0String(w, "leaf");
          return;
        }
        Amf0Object(w, [&](ByteWriter& o) { level(o, left - 1); });
      };
      level(a, levels);
      Amf0Key(a, "title");
      Amf0String(a, std::string(40, 'T'));
    });
  };
  // Each entry takes nine bytes, a marker and a double, and the title comes after the last, so it
  // is reached only if the whole array is stepped over.
  auto entries = [](uint32_t count) {
    return OnMetaData([count](ByteWriter& a) {
      Amf0Key(a, "keyframes");
      a.U8(0x0A).U32BE(count);
      for (uint32_t i = 0; i < count; ++i) Amf0Number(a, i);
      Amf0Key(a, "title");
      Amf0String(a, std::string(40, 'T'));
    });
  };
  // Puts raw value bytes between two known members: artist shows what was gathered before them,
  // title whether the walk goes on after them.
  auto withValue = [](const std::vector<uint8_t>& value, bool nestedInObject) {
    return OnMetaData([&](ByteWriter& a) {
      Amf0Key(a, "artist");
      Amf0String(a, "before");
      if (nestedInObject) {
        Amf0Key(a, "o");
        a.U8(0x03);
        Amf0Key(a, std::string(20, 'k'));
        a.Bytes(value);
        Amf0End(a);
      } else {
        Amf0Key(a, std::string(20, 'k'));
        a.Bytes(value);
      }
      Amf0Key(a, "title");
      Amf0String(a, "after");
    });
  };
  ByteWriter typedTop;
  Amf0String(typedTop, "onMetaData");
  // The members sit in a typed object where the other inputs have an array or a plain object.
  typedTop.U8(0x10).U16BE(3).Text("Cls");
  Amf0Key(typedTop, "title");
  Amf0String(typedTop, std::string(30, 't'));
  Amf0End(typedTop);
  ByteWriter objectTop;
  Amf0String(objectTop, "onMetaData");
  Amf0Object(objectTop, [](ByteWriter& o) {
    Amf0Key(o, "genre");
    o.U8(0x0C).U32BE(25).Fill('g', 25);
  });
  ByteWriter longName;
  // The name itself is a long string here, so it has to be recognised by its text and not by its
  // marker.
  longName.U8(0x0C).U32BE(10).Text("onMetaData");
  Amf0EcmaArray(longName, 1, [](ByteWriter& a) {
    Amf0Key(a, "album");
    Amf0String(a, std::string(20, 'a'));
  });
  // A title under another name must not turn into metadata in the copy.
  ByteWriter otherName;
  Amf0String(otherName, "onCuePoint");
  Amf0EcmaArray(otherName, 1, [](ByteWriter& a) {
    Amf0Key(a, "title");
    Amf0String(a, "cue");
  });
  const Case kCases[] = {
      {"nesting within the depth limit", nested(6)},
      {"nesting past the depth limit", nested(9)},
      {"entries within the limit", entries(4000)},
      {"entries past the limit", entries(4200)},
      {"an unknown marker stepped over", withValue({0x11, 0x01}, false)},
      {"an end marker as a nested value", withValue({0x09}, true)},
      {"a movie clip nested", withValue({0x04}, true)},
      {"a record set", withValue({0x0E}, false)},
      {"a typed object at the top", typedTop.Take()},
      {"an object at the top", objectTop.Take()},
      {"the name as a long string", longName.Take()},
      {"another name", otherName.Take()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectSameWalk(c.bytes);
    // Cut in the last hundred bytes too.
    for (size_t back = 1; back <= 100 && back <= c.bytes.size(); ++back) {
      SCOPED_TRACE(back);
      ExpectSameWalk(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end() - back));
    }
  }
}

}  // namespace
}  // namespace klarvo::test
