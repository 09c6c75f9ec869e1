// The search of "movi" for the MPEG-4 Visual profile.
#include <gtest/gtest.h>

#include "parsers/riff/riff_fixtures.h"
#include "parsers/riff/riff_parser.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

using riff::List;

// An AVI with a video stream of code, the given "movi" list, and a title
// after it (which shows that the walk went on at the list's end).
std::vector<uint8_t> AviWithMovi(const char* code, const riff::Body& movi) {
  return riff::Riff("AVI ", [&](ByteWriter& w) {
    List(w, "hdrl", [&](ByteWriter& b) { riff::VideoStream(b, code); });
    List(w, "movi", movi);
    List(w, "INFO", [](ByteWriter& b) {
      b.ChunkLE(
          "INAM", [](ByteWriter& c) { c.Text("after"); }, true);
    });
  });
}

const std::vector<uint8_t> kStartCode = {0x00, 0x00, 0x01, 0xB0};

void Frame(ByteWriter& w, const char* id, const std::vector<uint8_t>& data) {
  w.ChunkLE(
      id, [&](ByteWriter& b) { b.Bytes(data); }, true);
}

// A frame of size bytes of filler with the start code at offset and the
// profile byte after it.
std::vector<uint8_t> FrameWithCodeAt(size_t size, size_t offset, uint8_t profile) {
  std::vector<uint8_t> frame(size, 0x55);
  std::copy(kStartCode.begin(), kStartCode.end(), frame.begin() + offset);
  frame[offset + 4] = profile;
  return frame;
}

TEST(MoviScan, FindsTheProfileInTheFirstFrames) {
  struct Case {
    const char* name;
    riff::Body movi;
    int profile;  // -1: none
  };
  const std::vector<Case> cases = {
      {"after index and audio",
       [](ByteWriter& w) {
         Frame(w, "ix00", std::vector<uint8_t>(16, 0));
         Frame(w, "01wb", {1, 2, 3, 4, 5, 6});
         Frame(w, "00dc", {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00});
       },
       0xF5},
      {"overlapping start",
       [](ByteWriter& w) {
         Frame(w, "00dc", {0, 0, 1, 0, 0, 0, 1, 0xB0, 3, 0});
       },
       3},
      {"in an audio chunk",
       [](ByteWriter& w) {
         Frame(w, "01wb", {0, 0, 1, 0xB0, 8, 0});
       },
       8},
      {"start code at the chunk's end",
       [](ByteWriter& w) {
         Frame(w, "00dc", kStartCode);
         Frame(w, "00dc", {0x00, 0x00, 0x01, 0xB0, 0x11, 0x00});
       },
       0x11},
      {"chunk shorter than the start code",
       [](ByteWriter& w) {
         Frame(w, "00dc", {0, 0});
         Frame(w, "00db", {0x00, 0x00, 0x01, 0xB0, 0x22, 0x00});
       },
       0x22},
      {"empty frames",
       [](ByteWriter& w) {
         Frame(w, "00dc", {});
         Frame(w, "00__", {0x00, 0x00, 0x01, 0xB0, 0x33, 0x00});
       },
       0x33},
      // Frame bytes are searched in blocks (the first four, then 512 at a
      // time): a code across two blocks, and one whose profile byte is the
      // first of the next block.
      {"start code across two search blocks",
       [](ByteWriter& w) { Frame(w, "00dc", FrameWithCodeAt(1200, 514, 0x66)); }, 0x66},
      {"profile byte after a search block",
       [](ByteWriter& w) { Frame(w, "00dc", FrameWithCodeAt(1200, 512, 0x77)); }, 0x77},
      {"other chunks skipped",
       [](ByteWriter& w) {
         Frame(w, "JUNK", {0, 0, 1, 0xB0, 9, 0});
         Frame(w, "0xdc", {0, 0, 1, 0xB0, 9, 0});
       },
       -1},
      {"within the scan limit",
       [](ByteWriter& w) {
         Frame(w, "JUNK", std::vector<uint8_t>(500000, 0));
         Frame(w, "00dc", {0x00, 0x00, 0x01, 0xB0, 0x44, 0x00});
       },
       0x44},
      {"beyond the scan limit",
       [](ByteWriter& w) {
         Frame(w, "JUNK", std::vector<uint8_t>(530000, 0));
         Frame(w, "00dc", {0x00, 0x00, 0x01, 0xB0, 0x44, 0x00});
       },
       -1},
      {"frame larger than the scan limit",
       [](ByteWriter& w) {
         std::vector<uint8_t> frame(600000, 0x55);
         frame[590000] = 0;
         frame[590001] = 0;
         frame[590002] = 1;
         frame[590003] = 0xB0;
         Frame(w, "00dc", frame);
       },
       -1},
  };
  for (const Case& c : cases) {
    auto p = ParseWith<RiffParser>(AviWithMovi("XVID", c.movi));
    ASSERT_NE(p, nullptr) << c.name;
    auto profile = GetU32(*p, prop::kMpeg4VisualProfile);
    if (c.profile < 0) {
      EXPECT_FALSE(profile) << c.name;
    } else {
      EXPECT_EQ(profile, static_cast<uint32_t>(c.profile)) << c.name;
    }
    EXPECT_EQ(GetString(*p, prop::kTitle), u"after") << c.name;
  }
}

TEST(MoviScan, OnlyMpeg4VideoIsScanned) {
  auto p = ParseWith<RiffParser>(AviWithMovi("MJPG", [](ByteWriter& w) {
    Frame(w, "00dc", {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00});
  }));
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(GetU32(*p, prop::kMpeg4VisualProfile));
  EXPECT_EQ(GetString(*p, prop::kTitle), u"after");
}

TEST(MoviScan, AChunkThatCannotBeSkippedRejectsTheFile) {
  // Every header chunk is read to its end, so nothing before "movi" seeks.
  auto open = [](const char* code, bool refuseSeeks) {
    VectorSource source(AviWithMovi(code, [](ByteWriter& w) { Frame(w, "JUNK", {1, 2, 3, 4}); }));
    source.refuse_seeks = refuseSeeks;
    ByteReader reader(&source);
    PropertyStore store;
    RiffParser parser(&reader, &store);
    return parser.Parse();
  };
  EXPECT_EQ(open("XVID", false), kOk);
  EXPECT_EQ(open("XVID", true), kFail);
  // Without the scan, "movi" is skipped and a failed skip only ends the walk.
  EXPECT_EQ(open("MJPG", true), kOk);
}

}  // namespace
}  // namespace klarvo::test
