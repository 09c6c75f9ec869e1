#include "parsers/mpeg_system/program_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "parsers/mpeg_system/mpeg_fixtures.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::ByteWriter;

constexpr size_t kHead = 65536;
constexpr size_t kFirstTail = 65536;
constexpr int64_t kMinute = 60 * 90000;

// A source that notes the largest read asked of it.
class LargestReadSource : public test::VectorSource {
 public:
  using VectorSource::VectorSource;
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    largest = std::max(largest, size);
    return VectorSource::Read(buffer, size, count);
  }
  uint32_t largest = 0;
};

// The scan over a file as the parser runs it: the head read first, the
// tail in pieces of at most piece bytes.
ProgramResult Scan(const std::vector<uint8_t>& file, size_t piece, uint32_t* largest = nullptr) {
  LargestReadSource source(file);
  ByteReader reader(&source);
  size_t head = std::min(file.size(), kHead);
  auto bytes = std::make_unique<uint8_t[]>(head);
  EXPECT_EQ(reader.ReadBytes(bytes.get(), static_cast<uint32_t>(head)), head);
  ProgramStreamScan scan(&reader, file.size(), std::move(bytes), head, piece);
  scan.Run();
  if (largest != nullptr) *largest = source.largest;
  return scan.result();
}

void Pack(ByteWriter& w) {
  test::StartCode(w, 0xBA);
  w.U8(0x44).U8(0x00).U8(0x04).U8(0x00).U8(0x04).U8(0x01).U8(0x01).U8(0x89).U8(0xC3).U8(0xF8);
}

void Padding(ByteWriter& w, size_t n) {
  while (n >= 6) {
    size_t body = std::min<size_t>(n - 6, 2000);
    test::StartCode(w, 0xBE);
    w.U16BE(static_cast<uint16_t>(body)).Fill(0xFF, body);
    n -= 6 + body;
  }
}

std::vector<uint8_t> Pictures(std::initializer_list<uint32_t> references, bool gop,
                              uint32_t minute = 0) {
  ByteWriter w;
  if (gop) test::Gop(w, 0, minute, 0, 0);
  for (uint32_t r : references) {
    test::Picture(w, r);
    w.Fill(0x11, 40);
  }
  return w.Take();
}

// A PES packet stamped at pts whose header carries 250 stuffing bytes, the
// most it holds: it reads only where its 264 header bytes lie in memory.
std::vector<uint8_t> StuffedPes(uint8_t id, int64_t pts, const std::vector<uint8_t>& payload) {
  constexpr size_t kStuffing = 250;
  ByteWriter w;
  test::StartCode(w, id);
  w.U16BE(static_cast<uint16_t>(3 + 5 + kStuffing + payload.size()));
  w.U8(0x81).U8(0x80).U8(static_cast<uint8_t>(5 + kStuffing));
  test::Timestamp(w, static_cast<uint64_t>(pts));
  w.Fill(0xFF, kStuffing).Bytes(payload);
  return w.Take();
}

// Bytes no unit starts in: the walk finds the next unit by its start code.
void Junk(ByteWriter& w) { w.Fill(0xFF, 700); }

std::vector<uint8_t> Ac3Payload() {
  ByteWriter w;
  w.U8(0x80).U8(0x01).U8(0x00).U8(0x01);
  test::Ac3Frame(w, 2, false);
  return w.Take();
}

// Files whose last time lies in the tail content, which starts at *tail;
// filler bytes follow it.
using Builder = std::vector<uint8_t> (*)(size_t filler, size_t* tail);

// Video: the last stamp opens a group whose pictures run on in packets
// without stamps, into a second group.
std::vector<uint8_t> VideoStream(size_t filler, size_t* tail) {
  ByteWriter w;
  Pack(w);
  ByteWriter first;
  test::SequenceHeader(first, 720, 576, 3, 3);
  test::SequenceExtension(first);
  first.Bytes(Pictures({0}, true));
  w.Bytes(test::Pes(0xE0, 90000, first.Take()));
  Padding(w, 80000);
  Junk(w);
  *tail = w.Size();
  w.Bytes(StuffedPes(0xE0, 90000 + kMinute, Pictures({2, 0, 1}, true, 1)));
  w.Bytes(test::Pes(0xE0, -1, Pictures({5, 3, 4}, false)));
  w.Bytes(test::Pes(0xE0, -1, Pictures({1, 0}, true, 1)));
  w.Fill(0xFF, filler);
  return w.Take();
}

// AC-3 in private stream 1: the sub-stream id after the last stamped
// header picks the stream.
std::vector<uint8_t> PrivateAudioStream(size_t filler, size_t* tail) {
  ByteWriter w;
  Pack(w);
  w.Bytes(test::Pes(0xBD, 90000, Ac3Payload()));
  Padding(w, 80000);
  Junk(w);
  *tail = w.Size();
  w.Bytes(StuffedPes(0xBD, 90000 + kMinute, Ac3Payload()));
  w.Fill(0xFF, filler);
  return w.Take();
}

// Elementary video timed by its group time codes.
std::vector<uint8_t> ElementaryVideo(size_t filler, size_t* tail) {
  ByteWriter w;
  test::SequenceHeader(w, 352, 288, 1, 3);
  w.Bytes(Pictures({0}, true));
  w.Fill(0x11, 80000);
  *tail = w.Size();
  w.Bytes(Pictures({2, 0, 1}, true, 1));
  w.Fill(0x11, filler);
  return w.Take();
}

TEST(ProgramStreamScanTest, TailContentAtEveryOffsetAroundAPieceBoundary) {
  struct Case {
    const char* name;
    Builder build;
    uint32_t durationMs;
  };
  const Case cases[] = {
      // The stamped group's 6 frames and the next group's 2 after the stamp.
      {"video", VideoStream, 60240},
      // A minute and one AC-3 frame of 1536 samples at 48 kHz.
      {"private audio", PrivateAudioStream, 60032},
      // A minute between the time codes and the 3 frames of the last group.
      {"elementary video", ElementaryVideo, 60120},
  };
  // The first piece ends this far into the last 64 KiB; the tail content
  // starts at each offset from well before that boundary to past it.
  constexpr size_t kPiece = kFirstTail - 2048;
  for (const Case& c : cases) {
    size_t tail = 0;
    size_t tail_size = c.build(0, &tail).size() - tail;
    ASSERT_LT(tail_size, kFirstTail - kPiece - 40) << c.name;
    for (size_t offset = kPiece - 560; offset <= kPiece + 40; ++offset) {
      std::vector<uint8_t> file = c.build(kFirstTail - tail_size - offset, &tail);
      ASSERT_EQ(file.size() - kFirstTail, tail - offset) << c.name;
      ProgramResult whole = Scan(file, kFirstTail);
      ASSERT_TRUE(whole.structured) << c.name;
      EXPECT_TRUE(whole.hasDuration) << c.name << " at " << offset;
      EXPECT_EQ(whole.durationMs, c.durationMs) << c.name << " at " << offset;
      for (size_t piece : {kPiece, size_t{1024}}) {
        ProgramResult cut = Scan(file, piece);
        EXPECT_EQ(cut.hasDuration, whole.hasDuration) << c.name << " at " << offset;
        EXPECT_EQ(cut.durationMs, whole.durationMs)
            << c.name << " at " << offset << " in " << piece;
      }
    }
  }
}

TEST(ProgramStreamScanTest, LongTailsWithoutTimeAreReadInPieces) {
  // 1.5 MB of padding before the last stamp: the last 1 MiB holds none, so
  // the last 3 MiB are walked, never read at once.
  size_t tail = 0;
  std::vector<uint8_t> stamps = VideoStream(0, &tail);
  std::vector<uint8_t> file(stamps.begin(), stamps.begin() + static_cast<long>(tail));
  ByteWriter padding;
  Padding(padding, 1500000);
  file.insert(file.end(), padding.Data().begin(), padding.Data().end());
  file.insert(file.end(), stamps.begin() + static_cast<long>(tail), stamps.end());
  ByteWriter after;
  Padding(after, 1200000);
  file.insert(file.end(), after.Data().begin(), after.Data().end());
  uint32_t largest = 0;
  ProgramResult r = Scan(file, ProgramStreamScan::kTailPiece, &largest);
  EXPECT_TRUE(r.hasDuration);
  EXPECT_EQ(r.durationMs, 60240u);
  EXPECT_LE(largest, ProgramStreamScan::kTailPiece);
}

}  // namespace
}  // namespace klarvo
