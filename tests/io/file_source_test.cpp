#include "io/file_source.h"

#include <gtest/gtest.h>

#include "io/byte_reader.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

TEST(FileSourceTest, ReadsAtAndAcrossTheEnd) {
  test::TempFile file("reads.bin", {1, 2, 3, 4, 5});
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  EXPECT_EQ(source.GetSize(), 5u);
  uint8_t out[8];
  uint32_t got = 99;
  EXPECT_FALSE(source.Read(out, 0, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(source.Seek(3, kSeekBegin));
  EXPECT_TRUE(source.Read(out, 8, &got));
  EXPECT_EQ(got, 2u);
  EXPECT_FALSE(source.Read(out, 8, &got));
  EXPECT_EQ(got, 0u);
  // Past the end is a valid position; reading there delivers nothing.
  EXPECT_TRUE(source.Seek(100, kSeekBegin));
  EXPECT_FALSE(source.Read(out, 1, &got));
  EXPECT_FALSE(source.Seek(-1, kSeekBegin));
}

TEST(FileSourceTest, OpensOnlyExistingRegularFiles) {
  FileSource source;
  EXPECT_FALSE(source.Open(u"/nonexistent/klarvo/file.wav"));
  EXPECT_FALSE(source.Open(u"/tmp"));
  const char16_t unpaired[] = {u'/', u't', u'm', u'p', u'/', 0xD800, u'.', u'w', 0};
  EXPECT_FALSE(source.Open(unpaired));
  EXPECT_EQ(source.GetSize(), 0u);
  uint32_t got = 0;
  uint8_t out[1];
  EXPECT_FALSE(source.Read(out, 1, &got));
}

TEST(FileSourceTest, SizesAbove4GiB) {
  test::TempFile file("sparse.bin", {});
  const uint64_t size = (uint64_t{5} << 30) + 3;
  if (!file.Resize(size)) GTEST_SKIP() << "file system refuses a sparse 5 GiB file";
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  EXPECT_EQ(source.GetSize(), size);
  ASSERT_TRUE(source.Seek(-1, kSeekEnd));
  uint8_t out[2];
  uint32_t got = 0;
  EXPECT_TRUE(source.Read(out, 2, &got));
  EXPECT_EQ(got, 1u);
}

std::vector<uint8_t> Numbered(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i ^ (i >> 8));
  return v;
}

TEST(FileSourceTest, HelpersAndSeeksInsideTheBlockCostNoSystemCall) {
  const auto bytes = Numbered(10000);
  test::TempFile file("block.bin", bytes);
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  ByteReader reader(&source);
  uint64_t sum = 0;
  for (int i = 0; i < 1000; ++i) sum += reader.ReadU8();
  ASSERT_TRUE(reader.Seek(5000, kSeekBegin));
  EXPECT_EQ(reader.ReadU32BE(), LoadU32BE(&bytes[5000]));
  ASSERT_TRUE(reader.Skip(-4004));
  EXPECT_EQ(reader.ReadU16LE(), LoadU16LE(&bytes[1000]));
  ASSERT_TRUE(reader.Seek(-2, kSeekEnd));
  EXPECT_EQ(reader.ReadU32LE(), LoadU16LE(&bytes[9998]));  // two bytes, then zeros
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(source.system_reads(), 1u);
  EXPECT_EQ(source.system_seeks(), 0u);
  // With the size known (asked for after the short first read), reading at
  // the end or past it asks the system nothing.
  uint8_t out[4];
  uint32_t got = 7;
  EXPECT_FALSE(reader.Read(out, 4, &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(reader.Seek(20000, kSeekBegin));
  EXPECT_EQ(reader.ReadU8(), 0);
  EXPECT_EQ(source.system_reads(), 1u);
}

TEST(FileSourceTest, LargeReadsGoStraightToTheFileAndKeepTheirHead) {
  const auto bytes = Numbered(300000);
  test::TempFile file("large.bin", bytes);
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  ByteReader reader(&source);
  ASSERT_TRUE(reader.Seek(100, kSeekBegin));
  std::vector<uint8_t> block(512000);
  uint32_t got = 0;
  ASSERT_TRUE(reader.Read(block.data(), 512000, &got));
  ASSERT_EQ(got, bytes.size() - 100);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + got, bytes.begin() + 100));
  EXPECT_EQ(source.system_reads(), 1u);
  // Parsers come back to the start of what they read in bulk.
  ASSERT_TRUE(reader.Seek(136, kSeekBegin));
  EXPECT_EQ(reader.ReadU32BE(), LoadU32BE(&bytes[136]));
  EXPECT_EQ(source.system_reads(), 1u);
  // Outside it, a small read fetches a block, once.
  ASSERT_TRUE(reader.Seek(200000, kSeekBegin));
  EXPECT_EQ(reader.ReadU8(), bytes[200000]);
  EXPECT_EQ(reader.ReadU32LE(), LoadU32LE(&bytes[200001]));
  EXPECT_EQ(source.system_reads(), 2u);
}

TEST(FileSourceTest, ReopeningForgetsTheEarlierFile) {
  test::TempFile a("first.bin", {1, 2, 3, 4});
  test::TempFile b("second.bin", {9, 8, 7});
  FileSource source;
  ASSERT_TRUE(source.Open(a.path16().c_str()));
  uint8_t out[4];
  uint32_t got = 0;
  ASSERT_TRUE(source.Read(out, 2, &got));
  ASSERT_TRUE(source.Open(b.path16().c_str()));
  EXPECT_EQ(source.GetSize(), 3u);
  ASSERT_TRUE(source.Read(out, 4, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(out[0], 9);
  source.Close();
  EXPECT_EQ(source.GetSize(), 0u);
  EXPECT_FALSE(source.Seek(0, kSeekBegin));
  EXPECT_FALSE(source.Read(out, 1, &got));
  EXPECT_EQ(got, 0u);
}

TEST(FileSourceTest, SeeksThatWouldOverflowFail) {
  test::TempFile file("overflow.bin", {1, 2, 3});
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  ASSERT_TRUE(source.Seek(10, kSeekBegin));
  EXPECT_FALSE(source.Seek(INT64_MAX, kSeekCurrent));
  EXPECT_FALSE(source.Seek(INT64_MIN, kSeekCurrent));
  EXPECT_FALSE(source.Seek(INT64_MAX, kSeekEnd));
  ASSERT_TRUE(source.Seek(-3, kSeekCurrent));
  uint8_t out[1];
  uint32_t got = 0;
  ASSERT_FALSE(source.Read(out, 1, &got));  // position 7, past the end
  ASSERT_TRUE(source.Seek(-7, kSeekCurrent));
  ASSERT_TRUE(source.Read(out, 1, &got));
  EXPECT_EQ(out[0], 1);
}

}  // namespace
}  // namespace klarvo
