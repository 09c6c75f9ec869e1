#include "io/file_source.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace klarvo
