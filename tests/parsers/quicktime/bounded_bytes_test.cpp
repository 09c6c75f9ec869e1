#include "parsers/quicktime/bounded_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "io/memory_source.h"
#include "support/test_sources.h"

namespace klarvo::test {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// The reads a box or tag value gets: as many bytes as asked for and the
// extent holds, whether they fit in the object's own room or not.
TEST(BoundedBytesTest, ReadsWhatTheExtentHoldsInsideOrOutsideItsRoom) {
  struct Case {
    uint32_t extent;
    uint32_t wanted;
    uint32_t expected;
  } cases[] = {
      {100, 8, 8},       // inside the room
      {100, 16, 16},     // exactly the room
      {100, 17, 17},     // one past: a block of its own
      {100, 1000, 100},  // cut to the extent, past the room
      {10, 1000, 10},    // cut to the extent, inside the room
  };
  const std::vector<uint8_t> bytes = Counting(200);
  for (const Case& c : cases) {
    MemorySource source(bytes.data(), bytes.size());
    ByteReader reader(&source);
    ASSERT_TRUE(reader.Skip(3));
    ReaderExtent extent(&reader, c.extent);
    BoundedBytes<16> value;
    ASSERT_TRUE(value.Read(&reader, c.wanted)) << c.wanted;
    ASSERT_EQ(value.size(), c.expected) << c.wanted;
    EXPECT_EQ(std::memcmp(value.data(), bytes.data() + 3, c.expected), 0) << c.wanted;
    EXPECT_EQ(reader.Tell(), 3u + c.expected);
  }
}

TEST(BoundedBytesTest, NothingToReadHoldsNothing) {
  const std::vector<uint8_t> bytes = Counting(8);
  MemorySource source(bytes.data(), bytes.size());
  ByteReader reader(&source);
  BoundedBytes<16> value;
  EXPECT_FALSE(value.Read(&reader, 0));
  EXPECT_EQ(value.data(), nullptr);
  ASSERT_TRUE(reader.Skip(8));
  EXPECT_FALSE(value.Read(&reader, 4));  // at the end
  EXPECT_EQ(value.data(), nullptr);
  EXPECT_EQ(value.size(), 0u);
}

// A host source that reports more than it holds: the value holds what
// arrived.
TEST(BoundedBytesTest, ShortSourceGivesWhatArrived) {
  VectorSource source(Counting(40));
  source.ReportSize(1000);
  ByteReader reader(&source);
  BoundedBytes<16> value;
  ASSERT_TRUE(value.Read(&reader, 500));
  EXPECT_EQ(value.size(), 40u);
  EXPECT_EQ(value.data()[39], 39);
}

}  // namespace
}  // namespace klarvo::test
