#include "io/byte_reader.h"

#include <gtest/gtest.h>

#include "io/memory_source.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

using test::VectorSource;

TEST(ByteReaderTest, PlainHelpersZeroFillAtTheEnd) {
  VectorSource source({0x12, 0x34});
  ByteReader reader(&source);
  EXPECT_EQ(reader.ReadU32BE(), 0x12340000u);
  EXPECT_EQ(reader.Tell(), 2u);
  EXPECT_EQ(reader.ReadU8(), 0);
  EXPECT_EQ(reader.ReadU16LE(), 0);
  EXPECT_EQ(reader.Tell(), 2u);
}

TEST(ByteReaderTest, IntegersOfBothByteOrders) {
  VectorSource source({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 1, 2});
  ByteReader reader(&source);
  EXPECT_EQ(reader.ReadU64LE(), 0x0807060504030201u);
  EXPECT_EQ(reader.ReadU32LE(), 0x04030201u);
  EXPECT_EQ(reader.ReadU16BE(), 0x0102u);
}

TEST(ByteReaderTest, PlainHelpersReadOneByteAtATime) {
  VectorSource source({1, 2, 3, 4});
  ByteReader reader(&source);
  reader.ReadU32LE();
  EXPECT_EQ(source.reads, 4u);
}

TEST(ByteReaderTest, ExactHelpersReportShortData) {
  VectorSource source({1, 2, 3});
  ByteReader reader(&source);
  uint8_t out[4];
  EXPECT_FALSE(reader.ReadExact(out, 4));
  EXPECT_EQ(reader.Tell(), 3u);

  VectorSource pair({1, 0, 0, 0, 2, 0, 0, 0});
  ByteReader pair_reader(&pair);
  uint64_t value = 0;
  ASSERT_TRUE(pair_reader.ReadU64LEExact(&value));
  EXPECT_EQ(value, 0x0000000200000001u);
  uint64_t untouched = 77;
  EXPECT_FALSE(pair_reader.ReadU64LEExact(&untouched));
  EXPECT_EQ(untouched, 77u);
}

TEST(ByteReaderTest, GuidHelpersAgree) {
  std::vector<uint8_t> bytes = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  VectorSource a(bytes);
  VectorSource b(bytes);
  ByteReader ra(&a);
  ByteReader rb(&b);
  Guid plain{};
  Guid exact{};
  ra.ReadGuid(&plain);
  ASSERT_TRUE(rb.ReadGuidExact(&exact));
  EXPECT_EQ(plain, exact);
  EXPECT_EQ(plain.data1, 0x75B22630u);
  EXPECT_EQ(plain.data2, 0x668Eu);
  EXPECT_EQ(plain.data4[7], 0x6C);
}

TEST(ByteReaderTest, SeeksTrackThePosition) {
  auto block = std::make_unique<uint8_t[]>(1000);
  MemorySource source(std::move(block), 1000);
  ByteReader reader(&source);
  ASSERT_TRUE(reader.Seek(-128, kSeekEnd));
  EXPECT_EQ(reader.Tell(), 872u);
  ASSERT_TRUE(reader.Seek(10, kSeekBegin));
  EXPECT_FALSE(reader.Skip(-1000));
  EXPECT_EQ(reader.Tell(), 10u);
}

TEST(ByteReaderTest, Utf16AndBytes) {
  VectorSource source({0x41, 0, 0x42, 0, 0x43, 0, 9, 9});
  ByteReader reader(&source);
  char16_t text[4] = {u'x', u'x', u'x', u'x'};
  reader.ReadUtf16LE(text, 3);
  EXPECT_EQ(std::u16string(text, 4), u"ABCx");
  reader.ReadUtf16LE(text, -1);
  EXPECT_EQ(reader.Tell(), 6u);
  uint8_t out[8];
  EXPECT_EQ(reader.ReadBytes(out, 8), 2u);
  EXPECT_EQ(reader.ReadBytes(out, 8), 0u);
}

TEST(ByteReaderTest, MemoryLoads) {
  const uint8_t p[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(LoadU16BE(p), 0x1234u);
  EXPECT_EQ(LoadU32BE(p), 0x12345678u);
  EXPECT_EQ(LoadU16LE(p), 0x3412u);
  EXPECT_EQ(LoadU32LE(p), 0x78563412u);
}

}  // namespace
}  // namespace klarvo
