#include "parsers/mpeg_system/picture_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "io/byte_reader.h"
#include "parsers/mpeg_system/mpeg_fixtures.h"
#include "support/byte_writer.h"

namespace klarvo {
namespace {

using test::ByteWriter;

// A stretch of video and the offsets where time stamps mark it.
struct Stretch {
  std::vector<uint8_t> bytes;
  std::vector<size_t> stamps;
};

struct Tallied {
  uint32_t pictures;
  bool stamped;
  uint32_t reference;
  uint32_t fromStamp;
  bool gop;
  uint32_t gopCode;
  uint32_t fromGop;
  bool operator==(const Tallied& o) const {
    return pictures == o.pictures && stamped == o.stamped && reference == o.reference &&
           fromStamp == o.fromStamp && gop == o.gop && gopCode == o.gopCode && fromGop == o.fromGop;
  }
};

// The stretch fed in pieces cut at each of cuts (and at its stamps).
Tallied Feed(const Stretch& s, std::vector<size_t> cuts) {
  cuts.insert(cuts.end(), s.stamps.begin(), s.stamps.end());
  cuts.push_back(s.bytes.size());
  std::sort(cuts.begin(), cuts.end());
  PictureTally tally;
  size_t at = 0;
  for (size_t cut : cuts) {
    cut = std::min(cut, s.bytes.size());
    if (cut > at) tally.Add(s.bytes.data() + at, cut - at);
    at = std::max(at, cut);
    if (std::find(s.stamps.begin(), s.stamps.end(), cut) != s.stamps.end()) tally.MarkStamp();
  }
  return {tally.pictures(),         tally.stampedPicture(),
          tally.stampedReference(), tally.framesFromStampedGroup(),
          tally.gopSeen(),          tally.lastGopCode(),
          tally.framesFromLastGop()};
}

void Pictures(ByteWriter& w, std::initializer_list<uint32_t> references) {
  for (uint32_t r : references) {
    test::Picture(w, r);
    w.Fill(0x11, 5);
  }
}

TEST(PictureTallyTest, PiecesCutAnywhereTallyAsOneBuffer) {
  struct Case {
    const char* name;
    Stretch stretch;
    Tallied expected;
  };
  std::vector<Case> cases;
  {
    // Two groups; the stamp falls inside the first, on a picture shown
    // after two decoded before it.
    ByteWriter w;
    test::Gop(w, 0, 0, 10, 0);
    Pictures(w, {2, 0, 1});
    size_t stamp = w.Size();
    Pictures(w, {5, 3, 4});
    size_t second = w.Size();
    test::Gop(w, 0, 0, 11, 0);
    Pictures(w, {1, 0});
    uint32_t code = LoadU32BE(w.Data().data() + second + 4);
    cases.push_back(
        {"stamp in the first group", {w.Take(), {stamp}}, {8, true, 5, 8, true, code, 2}});
  }
  {
    // No group header: the stamped picture starts the count; a later stamp
    // with no picture after it leaves none stamped.
    ByteWriter w;
    Pictures(w, {0, 1});
    size_t stamp = w.Size();
    Pictures(w, {4, 2, 3});
    cases.push_back({"no group", {w.Take(), {stamp}}, {5, true, 4, 5, false, 0, 0}});
    ByteWriter v;
    Pictures(v, {0, 1});
    size_t late = v.Size();
    v.Fill(0x22, 3);
    cases.push_back({"stamp past the pictures", {v.Take(), {late}}, {2, false, 0, 0, false, 0, 0}});
  }
  {
    // Start codes packed tight, a code in the last 7 bytes (not read: its
    // fields are not all there) and 00 00 00 01 runs.
    ByteWriter w;
    w.U8(0).U8(0);
    test::Picture(w, 3);
    test::Gop(w, 0, 1, 0, 0);
    test::Picture(w, 0);
    size_t stamp = w.Size();
    w.U8(0);
    test::Picture(w, 1);
    w.U8(0).U8(0).U8(1).U8(0).U8(0).U8(0x40);
    uint32_t code = 0x00000000u | (1u << 20) | (1u << 19);
    cases.push_back({"tight codes", {w.Take(), {stamp}}, {3, true, 1, 2, true, code, 2}});
  }
  for (const Case& c : cases) {
    const Stretch& s = c.stretch;
    EXPECT_EQ(Feed(s, {}), c.expected) << c.name;
    std::vector<size_t> every;
    for (size_t i = 1; i < s.bytes.size(); ++i) every.push_back(i);
    EXPECT_EQ(Feed(s, every), c.expected) << c.name << " in single bytes";
    for (size_t cut = 1; cut < s.bytes.size(); ++cut) {
      EXPECT_EQ(Feed(s, {cut}), c.expected) << c.name << " cut at " << cut;
      EXPECT_EQ(Feed(s, {cut, cut + 3}), c.expected) << c.name << " cut at " << cut << "+3";
    }
  }
}

}  // namespace
}  // namespace klarvo
