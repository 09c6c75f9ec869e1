#include "io/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(ByteReaderTest, ReadBytesDeliversWhatArrives) {
  VectorSource source({0x41, 0, 0x42, 0, 0x43, 0, 9, 9});
  ByteReader reader(&source);
  reader.Skip(6);
  uint8_t out[8];
  EXPECT_EQ(reader.ReadBytes(out, 8), 2u);
  EXPECT_EQ(reader.ReadBytes(out, 8), 0u);
}

// A host source that hands out at most three bytes a call.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(std::vector<uint8_t> bytes) : inner_(std::move(bytes)) {}
  uint64_t GetSize() override { return inner_.GetSize(); }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    return inner_.Read(buffer, size < 3 ? size : 3, count);
  }
  int32_t Seek(int64_t distance, int32_t whence) override { return inner_.Seek(distance, whence); }

 private:
  VectorSource inner_;
};

TEST(ByteReaderTest, ExactReadsGatherPiecesAndLeaveTheValueOnFailure) {
  TrickleSource source({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  ByteReader reader(&source);
  uint64_t big = 0;
  ASSERT_TRUE(reader.ReadU64BEExact(&big));
  EXPECT_EQ(big, 0x0102030405060708u);
  uint32_t word = 77;
  EXPECT_FALSE(reader.ReadU32LEExact(&word));
  EXPECT_EQ(word, 77u);
  EXPECT_EQ(reader.Tell(), 11u);  // what arrived is consumed
  uint8_t byte = 5;
  EXPECT_FALSE(reader.ReadU8Exact(&byte));
  EXPECT_EQ(byte, 5);
}

TEST(ByteReaderTest, RemainingAndTheBoundedRead) {
  VectorSource source(std::vector<uint8_t>(100, 0xAB));
  ByteReader reader(&source);
  reader.Skip(90);
  EXPECT_EQ(reader.Remaining(), 10u);
  uint32_t delivered = 0;
  auto block = reader.ReadBounded(1u << 30, &delivered);  // a size field far too large
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(delivered, 10u);
  EXPECT_EQ(block[9], 0xAB);
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_EQ(reader.ReadBounded(4, &delivered), nullptr);
  EXPECT_EQ(delivered, 0u);
  reader.Skip(50);  // a host source allows positions past the end
  EXPECT_EQ(reader.Remaining(), 0u);
}

TEST(ByteReaderTest, ExtentRefusesReadsAndSeeksPastItsEnd) {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  for (bool windowed : {false, true}) {
    VectorSource host(bytes);
    MemorySource memory(bytes.data(), bytes.size());
    ByteReader host_reader(&host);
    ByteReader memory_reader(&memory);
    ByteReader& reader = windowed ? memory_reader : host_reader;
    reader.Skip(10);
    {
      ReaderExtent child(&reader, 6);  // bytes 10 to 15
      EXPECT_TRUE(child.Whole());
      EXPECT_EQ(reader.Remaining(), 6u);
      EXPECT_EQ(reader.ReadU32BE(), 0x0A0B0C0Du);
      EXPECT_EQ(reader.ReadU32BE(), 0x0E0F0000u);  // zeros past the end
      EXPECT_EQ(reader.Tell(), 16u);
      uint8_t out[4];
      uint32_t got = 9;
      EXPECT_FALSE(reader.Read(out, 4, &got));
      EXPECT_EQ(got, 0u);
      EXPECT_FALSE(reader.Skip(1));
      EXPECT_FALSE(reader.Seek(9, kSeekBegin));  // before its start
      EXPECT_FALSE(reader.Seek(-1, kSeekEnd));
      EXPECT_TRUE(reader.Seek(12, kSeekBegin));
      {
        // A grandchild is cut to its parent.
        ReaderExtent grandchild(&reader, 100);
        EXPECT_FALSE(grandchild.Whole());
        EXPECT_EQ(grandchild.End(), 16u);
        EXPECT_EQ(reader.ReadBytes(out, 4), 4u);
        EXPECT_TRUE(grandchild.SkipToEnd());
      }
      EXPECT_EQ(reader.Tell(), 16u);
      EXPECT_TRUE(reader.Seek(10, kSeekBegin));
      EXPECT_TRUE(child.SkipToEnd());
    }
    // The whole source again.
    EXPECT_EQ(reader.ReadU8(), 16);
    EXPECT_TRUE(reader.Seek(-1, kSeekEnd));
    EXPECT_EQ(reader.Tell(), 63u);
  }
}

// Peek shows the cached bytes in place, never past the extent or what the
// cache holds, and nothing for a host source; a zero-length Skip or Peek of
// a host source touches no window.
TEST(ByteReaderTest, PeekShowsCachedBytesInsideTheExtent) {
  std::vector<uint8_t> bytes(32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  MemorySource memory(bytes.data(), bytes.size());
  ByteReader reader(&memory);
  reader.Skip(4);
  const uint8_t* p = reader.Peek(4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(reader.Tell(), 4u);  // a look moves nothing
  EXPECT_NE(reader.Peek(28), nullptr);
  EXPECT_EQ(reader.Peek(29), nullptr);
  {
    ReaderExtent child(&reader, 8);
    EXPECT_NE(reader.Peek(8), nullptr);
    EXPECT_EQ(reader.Peek(9), nullptr);
    EXPECT_TRUE(reader.Skip(8));
    EXPECT_EQ(reader.Peek(1), nullptr);
    EXPECT_NE(reader.Peek(0), nullptr);
  }
  EXPECT_TRUE(reader.Seek(4, kSeekBegin));
  const uint8_t* taken = reader.ReadInPlace(3);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken[2], 6);
  EXPECT_EQ(reader.Tell(), 7u);
  EXPECT_EQ(reader.ReadInPlace(26), nullptr);  // one past what the source holds
  EXPECT_EQ(reader.Tell(), 7u);
  VectorSource host(bytes);
  ByteReader host_reader(&host);
  EXPECT_EQ(host_reader.ReadInPlace(1), nullptr);
  EXPECT_EQ(host_reader.Tell(), 0u);
  EXPECT_EQ(host_reader.Peek(0), nullptr);
  EXPECT_EQ(host_reader.Peek(1), nullptr);
  EXPECT_TRUE(host_reader.Skip(0));
  EXPECT_TRUE(host_reader.Skip(3));
  EXPECT_EQ(host_reader.ReadU8(), 3);
}

TEST(MemorySourceTest, ViewsBorrowedBytes) {
  const uint8_t bytes[] = {1, 2, 3};
  MemorySource source(bytes, sizeof bytes);
  ByteReader reader(&source);
  EXPECT_EQ(reader.ReadU16BE(), 0x0102u);
  EXPECT_EQ(reader.ReadU16BE(), 0x0300u);
  MemorySource empty(nullptr, 0);
  ByteReader nothing(&empty);
  EXPECT_EQ(nothing.ReadU8(), 0);
  EXPECT_EQ(nothing.Remaining(), 0u);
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
