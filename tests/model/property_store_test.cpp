#include "model/property_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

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

// Texts and blobs at the edge of the room inside a value and past it come
// back byte for byte, whichever way they were stored, and a later store
// under the same identifier replaces them.
TEST(PropertyStoreTest, TextsAndBlobsInsideAndOutsideTheValue) {
  for (uint32_t n : {0u, 11u, 12u, 18u, 24u, 25u, 40u}) {
    PropertyStore p;
    std::u16string text(n, u'x');
    for (uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
    std::vector<uint8_t> bytes(n);
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    p.SetString(prop::kTitle, text);
    p.SetBlob(prop::kAudioFormat, bytes.data(), n);
    std::unique_ptr<uint8_t[]> owned(new uint8_t[n > 0 ? n : 1]);
    if (n > 0) std::memcpy(owned.get(), bytes.data(), n);
    p.SetBlob(prop::kAuthor, std::move(owned), n);  // the store keeps any type under any id
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &data, &size), kOk);
    EXPECT_EQ(size, n);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(data)), text) << n;
    for (PropertyId id : {prop::kAudioFormat, prop::kAuthor}) {
      ASSERT_EQ(p.GetProperty(id, &type, &data, &size), kOk);
      EXPECT_EQ(type, KVO_TYPE_BLOB);
      ASSERT_EQ(size, n);
      if (n > 0) {
        EXPECT_EQ(std::memcmp(data, bytes.data(), n), 0) << n;
      }
    }
    p.SetString(prop::kTitle, u"replaced by a text longer than the room");
    p.SetBlob(prop::kAudioFormat, bytes.data(), n > 0 ? 1 : 0);
    ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &data, &size), kOk);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(data)),
              u"replaced by a text longer than the room");
    ASSERT_EQ(p.GetProperty(prop::kAudioFormat, &type, &data, &size), kOk);
    EXPECT_EQ(size, n > 0 ? 1u : 0u);
  }
}

// A handle's store is complete when the open returns: from then on every
// pointer a query gave out stays where it is, for short texts kept in the
// value itself as for long ones on the heap.
TEST(PropertyStoreTest, DataPointersStayValidAcrossQueries) {
  PropertyStore p;
  p.SetString(prop::kTitle, u"stable");
  p.SetString(prop::kAuthor, u"a text longer than the inline room");
  for (PropertyId id = 100; id < 200; ++id) {
    if (p.Lookup(id) == nullptr) p.SetUInt32(id, 1);
  }
  int32_t type;
  const void* title = nullptr;
  const void* author = nullptr;
  const void* again = nullptr;
  uint32_t size;
  ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &title, &size), kOk);
  ASSERT_EQ(p.GetProperty(prop::kAuthor, &type, &author, &size), kOk);
  for (PropertyId id = 0; id < 300; ++id) p.GetProperty(id, &type, &again, &size);
  ASSERT_EQ(p.GetProperty(prop::kTitle, &type, &again, &size), kOk);
  EXPECT_EQ(title, again);
  ASSERT_EQ(p.GetProperty(prop::kAuthor, &type, &again, &size), kOk);
  EXPECT_EQ(author, again);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(title)), u"stable");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(author)),
            u"a text longer than the inline room");
}

}  // namespace
}  // namespace klarvo
