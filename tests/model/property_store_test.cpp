#include "model/property_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/wave_format.h"

namespace klarvo {
namespace {

TEST(PropertyStoreTest, ReportsTypeDataAndSize) {
  PropertyStore p;
  p.SetString(prop::kTitle, u"Hello");
  p.SetString(prop::kAuthor, u"");
  p.SetDouble(prop::kFrameRate, 29.97);
  p.SetUInt16(prop::kPictureWidth, 720);
  p.SetInt64(prop::kVideoDuration, -5);
  SetAudioFormat(&p, WaveFormat{1, 2, 44100, 176400, 4, 16, 0});

  struct Case {
    PropertyId id;
    int32_t type;
    uint32_t size;
  } cases[] = {{prop::kTitle, KVO_TYPE_STRING, 5},        {prop::kAuthor, KVO_TYPE_STRING, 0},
               {prop::kFrameRate, KVO_TYPE_DOUBLE, 8},    {prop::kPictureWidth, KVO_TYPE_UINT16, 2},
               {prop::kVideoDuration, KVO_TYPE_INT64, 8}, {prop::kAudioFormat, KVO_TYPE_BLOB, 18}};
  for (const Case& c : cases) {
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(p.GetProperty(c.id, &type, &data, &size), kOk) << c.id;
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(size, c.size) << c.id;
    ASSERT_NE(data, nullptr);
  }
  int32_t type;
  const void* data = nullptr;
  uint32_t size;
  ASSERT_EQ(p.GetProperty(prop::kAuthor, &type, &data, &size), kOk);
  EXPECT_EQ(*static_cast<const char16_t*>(data), 0);  // a lone NUL
  ASSERT_EQ(p.GetProperty(prop::kAudioFormat, &type, &data, &size), kOk);
  const uint8_t expected[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(data, expected, 18), 0);
}

TEST(PropertyStoreTest, LaterValueReplacesEarlierOfAnotherType) {
  PropertyStore p;
  p.SetString(prop::kAudioCodecName, u"first");
  p.SetUInt32(prop::kAudioCodecName, 7);
  int32_t type;
  const void* data = nullptr;
  uint32_t size;
  ASSERT_EQ(p.GetProperty(prop::kAudioCodecName, &type, &data, &size), kOk);
  EXPECT_EQ(type, KVO_TYPE_UINT32);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*static_cast<const uint32_t*>(data), 7u);
}

TEST(PropertyStoreTest, AbsentPropertyWritesNothing) {
  PropertyStore p;
  int32_t type = 11;
  const void* data = &type;
  uint32_t size = 13;
  EXPECT_EQ(p.GetProperty(prop::kTitle, &type, &data, &size), kFail);
  EXPECT_EQ(type, 11);
  EXPECT_EQ(data, &type);
  EXPECT_EQ(size, 13u);
}

TEST(PropertyStoreTest, DataPointersStayValidAcrossQueriesAndOtherStores) {
  PropertyStore p;
  p.SetString(prop::kTitle, u"stable");
  int32_t type;
  const void* first;
  const void* again;
  uint32_t size;
  ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &first, &size), kOk);
  for (PropertyId id = 200; id < 300; ++id) p.SetUInt32(id, 1);
  ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &again, &size), kOk);
  EXPECT_EQ(first, again);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(first)), u"stable");
}

}  // namespace
}  // namespace klarvo
