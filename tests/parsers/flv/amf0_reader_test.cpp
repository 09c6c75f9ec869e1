#include "parsers/flv/amf0_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsers/flv/flv_fixtures.h"
#include "support/byte_writer.h"

namespace klarvo::test {
namespace {

struct Decoded {
  Amf0Value value;
  bool whole = false;
  size_t offset = 0;
  bool limitReached = false;
};

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Amf0Reader reader(bytes.data(), bytes.size());
  Decoded d;
  d.whole = reader.Read(&d.value);
  d.offset = reader.Offset();
  d.limitReached = reader.LimitReached();
  return d;
}

// An ECMA array holding a member of every type, objects and arrays nested.
std::vector<uint8_t> EveryType() {
  ByteWriter w;
  Amf0EcmaArray(w, 99, [](ByteWriter& a) {
    Amf0Key(a, "number");
    Amf0Number(a, -2.5);
    Amf0Key(a, "flag");
    Amf0Bool(a, true);
    Amf0Key(a, "text");
    Amf0String(a, "caf\xC3\xA9");
    Amf0Key(a, "object");
    Amf0Object(a, [](ByteWriter& o) {
      Amf0Key(o, "times");
      o.U8(0x0A).U32BE(3);
      for (double t : {0.0, 0.5, 1.0}) Amf0Number(o, t);
      Amf0Key(o, "inner");
      Amf0Object(o, [](ByteWriter& i) {
        Amf0Key(i, "x");
        i.U8(0x05);  // null
      });
    });
    Amf0Key(a, "undefined");
    a.U8(0x06);
    Amf0Key(a, "reference");
    a.U8(0x07).U16BE(3);
    Amf0Key(a, "date");
    a.U8(0x0B).U64BE(0x4070000000000000).U16BE(0);  // 256 ms
    Amf0Key(a, "long");
    a.U8(0x0C).U32BE(5).Text("hello");
    Amf0Key(a, "xml");
    a.U8(0x0F).U32BE(4).Text("<a/>");
    Amf0Key(a, "typed");
    a.U8(0x10).U16BE(5).Text("Class");
    Amf0Key(a, "field");
    Amf0Number(a, 7);
    Amf0End(a);
    Amf0Key(a, "unsupported");
    a.U8(0x0D);
    // An empty name before a value other than the end marker is a member.
    Amf0Key(a, "");
    Amf0Number(a, 1);
  });
  return w.Take();
}

TEST(Amf0ReaderTest, EveryTypeNestedObjectsAndArrays) {
  std::vector<uint8_t> bytes = EveryType();
  Decoded d = Decode(bytes);
  ASSERT_TRUE(d.whole);
  EXPECT_EQ(d.offset, bytes.size());
  const Amf0Value& value = d.value;
  EXPECT_EQ(value.type, Amf0Type::kEcmaArray);
  ASSERT_EQ(value.members.size(), 12u);
  EXPECT_EQ(value.Find("number")->number, -2.5);
  EXPECT_EQ(value.Find("flag")->number, 1);
  EXPECT_EQ(value.Find("text")->text, "caf\xC3\xA9");
  const Amf0Value* object = value.Find("object");
  ASSERT_TRUE(object->HasMembers());
  const Amf0Value* times = object->Find("times");
  ASSERT_EQ(times->type, Amf0Type::kStrictArray);
  ASSERT_EQ(times->elements.size(), 3u);
  EXPECT_EQ(times->elements[1].number, 0.5);
  EXPECT_EQ(object->Find("inner")->Find("x")->type, Amf0Type::kNull);
  EXPECT_EQ(value.Find("undefined")->type, Amf0Type::kUndefined);
  EXPECT_EQ(value.Find("reference")->number, 3);
  EXPECT_EQ(value.Find("date")->number, 256);
  EXPECT_EQ(value.Find("long")->text, "hello");
  EXPECT_TRUE(value.Find("xml")->IsText());
  EXPECT_EQ(value.Find("typed")->text, "Class");
  EXPECT_EQ(value.Find("typed")->Find("field")->number, 7);
  EXPECT_EQ(value.Find("unsupported")->type, Amf0Type::kUnsupported);
  EXPECT_EQ(value.Find("")->number, 1);
  EXPECT_EQ(value.Find("absent"), nullptr);
  EXPECT_FALSE(d.limitReached);
}

TEST(Amf0ReaderTest, EveryCutKeepsWhatWasReadWhole) {
  std::vector<uint8_t> bytes = EveryType();
  size_t previous = 0;
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Decoded d = Decode(cut);
    EXPECT_FALSE(d.whole) << n;
    // Members only ever accumulate as more bytes arrive.
    EXPECT_GE(d.value.members.size(), previous) << n;
    previous = d.value.members.size();
  }
  // The cut just before the last member's number still has the eleven
  // before it; a cut inside the nested object keeps the part read.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 12);
  EXPECT_EQ(Decode(cut).value.members.size(), 11u);
}

TEST(Amf0ReaderTest, DepthAndEntryLimits) {
  auto nested = [](int depth) {
    ByteWriter w;
    for (int i = 0; i < depth; ++i) {
      w.U8(0x03);
      Amf0Key(w, "child");
    }
    Amf0Number(w, 1);
    for (int i = 0; i < depth; ++i) Amf0End(w);
    return w.Take();
  };
  EXPECT_TRUE(Decode(nested(Amf0Reader::kMaxDepth)).whole);
  Decoded deep = Decode(nested(Amf0Reader::kMaxDepth + 1));
  EXPECT_FALSE(deep.whole);
  EXPECT_TRUE(deep.limitReached);
  // The outer objects read so far are kept.
  EXPECT_EQ(deep.value.members.size(), 1u);

  // A keyframe index longer than the entry limit: the first entries stay.
  ByteWriter array;
  array.U8(0x0A).U32BE(5000);
  for (int i = 0; i < 5000; ++i) Amf0Number(array, i);
  Decoded index = Decode(array.Data());
  EXPECT_FALSE(index.whole);
  EXPECT_TRUE(index.limitReached);
  ASSERT_EQ(index.value.elements.size(), Amf0Reader::kMaxEntries);
  EXPECT_EQ(index.value.elements.back().number, 4095);
}

// The walk over the members of the value in bytes, each member as
// "name type number text".
std::vector<std::string> Walk(const std::vector<uint8_t>& bytes, bool* begun) {
  Amf0Reader reader(bytes.data(), bytes.size());
  Amf0Type type;
  *begun = reader.BeginMembers(&type);
  std::vector<std::string> members;
  Amf0Member member;
  while (reader.NextMember(&member)) {
    members.push_back(std::string(member.name) + " " +
                      std::to_string(static_cast<int>(member.value.type)) + " " +
                      std::to_string(member.value.number) + " " + std::string(member.value.text));
  }
  return members;
}

// The same of the tree Read builds.
std::vector<std::string> TreeMembers(const Amf0Value& value) {
  std::vector<std::string> members;
  for (const auto& [name, member] : value.members) {
    bool scalar = !member.HasMembers() && member.type != Amf0Type::kStrictArray;
    members.push_back(name + " " + std::to_string(static_cast<int>(member.type)) + " " +
                      std::to_string(scalar ? member.number : 0) + " " +
                      (scalar || member.type == Amf0Type::kTypedObject ? member.text : ""));
  }
  return members;
}

TEST(Amf0ReaderTest, TheMemberWalkMeetsWhatTheTreeHolds) {
  // Every cut of every type, a nested object past the depth limit, and an
  // index past the entry limit in front of a member.
  std::vector<std::vector<uint8_t>> inputs;
  std::vector<uint8_t> every = EveryType();
  for (size_t n = 0; n <= every.size(); ++n) {
    inputs.emplace_back(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(n));
  }
  ByteWriter deep;
  Amf0Object(deep, [](ByteWriter& o) {
    Amf0Key(o, "first");
    Amf0Number(o, 1);
    Amf0Key(o, "deep");
    for (int i = 0; i < Amf0Reader::kMaxDepth; ++i) {
      o.U8(0x03);
      Amf0Key(o, "child");
    }
    Amf0Number(o, 2);
  });
  inputs.push_back(deep.Take());
  ByteWriter index;
  Amf0EcmaArray(index, 2, [](ByteWriter& a) {
    Amf0Key(a, "times");
    a.U8(0x0A).U32BE(5000);
    for (int i = 0; i < 5000; ++i) Amf0Number(a, i);
    Amf0Key(a, "duration");
    Amf0Number(a, 3);
  });
  inputs.push_back(index.Take());
  inputs.push_back(ByteWriter().U8(0x08).U8(0).Take());               // a count cut short
  inputs.push_back(ByteWriter().U8(0x10).U16BE(9).Text("C").Take());  // a class name cut short
  for (const std::vector<uint8_t>& bytes : inputs) {
    Decoded tree = Decode(bytes);
    bool begun = false;
    EXPECT_EQ(Walk(bytes, &begun), TreeMembers(tree.value)) << bytes.size();
    EXPECT_EQ(begun, tree.value.HasMembers()) << bytes.size();
  }
}

TEST(Amf0ReaderTest, CountsAndLengthsBeyondTheBytesEndTheRead) {
  const std::vector<uint8_t> cases[] = {
      ByteWriter().U8(0x0A).U32BE(0xFFFFFFFF).U8(0x05).U8(0x05).Take(),  // count past the bytes
      ByteWriter().U8(0x0C).U32BE(0xFFFFFFF0).Text("abc").Take(),        // long string
      ByteWriter().U8(0x02).U16BE(10).Text("abc").Take(),                // string
      ByteWriter().U8(0x03).U16BE(200).Text("k").Take(),                 // member name
      ByteWriter().U8(0x11).U8(0x04).Take(),                             // AMF3 follows
      ByteWriter().U8(0x04).Take(),                                      // movie clip
      ByteWriter().U8(0x09).Take(),                                      // a lone end marker
      ByteWriter().U8(0x20).Take(),                                      // unknown marker
  };
  for (const std::vector<uint8_t>& bytes : cases) {
    Decoded d = Decode(bytes);
    EXPECT_FALSE(d.whole);
    EXPECT_LE(d.offset, bytes.size());
  }
}

}  // namespace
}  // namespace klarvo::test
