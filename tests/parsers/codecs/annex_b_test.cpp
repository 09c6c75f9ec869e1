#include "parsers/codecs/annex_b.h"

#include <gtest/gtest.h>

#include <vector>

namespace klarvo::codecs {
namespace {

TEST(AnnexBTest, FindsStartCodes) {
  const uint8_t bytes[] = {0x00, 0x00, 0x00, 0x01, 0x67, 0x00, 0x00, 0x02,
                           0x00, 0x00, 0x01, 0x68, 0x01, 0x00, 0x00};
  EXPECT_EQ(FindStartCode(bytes, sizeof bytes, 0), 1u);
  EXPECT_EQ(FindStartCode(bytes, sizeof bytes, 2), 8u);
  EXPECT_EQ(FindStartCode(bytes, sizeof bytes, 9), sizeof bytes);
  EXPECT_EQ(FindStartCode(bytes, sizeof bytes, 100), sizeof bytes);
  EXPECT_EQ(FindStartCode(bytes, 2, 0), 2u);
  EXPECT_EQ(FindStartCode(nullptr, 10, 0), 10u);
}

TEST(AnnexBTest, FindsStartCodesAtEveryPlaceAgainstAByteWiseSearch) {
  // Codes at each offset of a 64-byte span (wider than the search's steps),
  // among 01 bytes and zeros that make no code, from every starting point.
  std::vector<uint8_t> bytes(64, 0x01);
  for (size_t i = 0; i < bytes.size(); i += 5) bytes[i] = 0x00;
  bytes[20] = bytes[21] = 0x00;              // 00 00 01 at 20
  bytes[44] = bytes[45] = bytes[46] = 0x00;  // 00 00 00 01 at 44: the code at 45
  auto bytewise = [&](size_t size, size_t from) {
    for (size_t i = from; i + 3 <= size; ++i) {
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
    }
    return size;
  };
  for (size_t size = 0; size <= bytes.size(); ++size) {
    for (size_t from = 0; from <= size + 1; ++from) {
      EXPECT_EQ(FindStartCode(bytes.data(), size, from), bytewise(size, from))
          << "size " << size << " from " << from;
    }
  }
}

TEST(AnnexBTest, WalksNalUnits) {
  const std::vector<uint8_t> stream = {0xAA,  // before the first start code
                                       0x00, 0x00, 0x00, 0x01, 0x67, 0x42,
                                       0x00,  // SPS with a zero in it, then a zero byte
                                       0x00, 0x00, 0x00, 0x01, 0x68, 0xCE,   // PPS
                                       0x00, 0x00, 0x01,                     // empty
                                       0x00, 0x00, 0x01, 0x65, 0x88, 0x84};  // IDR slice to the end
  AnnexBReader reader(stream.data(), stream.size());
  std::vector<std::vector<uint8_t>> units;
  const uint8_t* nal = nullptr;
  size_t size = 0;
  while (reader.Next(&nal, &size)) units.emplace_back(nal, nal + size);
  const std::vector<std::vector<uint8_t>> expected = {
      {0x67, 0x42}, {0x68, 0xCE}, {0x65, 0x88, 0x84}};
  EXPECT_EQ(units, expected);

  AnnexBReader none(stream.data(), 4);
  EXPECT_FALSE(none.Next(&nal, &size));
}

TEST(AnnexBTest, NalHeaderChecks) {
  struct Case {
    uint8_t header;
    bool valid;
  } h264[] = {
      {0x67, true},  {0x27, true},  {0x07, false},  // SPS needs nal_ref_idc
      {0x68, true},  {0x65, true},  {0x05, false},  // PPS, IDR
      {0x06, true},  {0x66, false},                 // SEI must not be referenced
      {0x09, true},  {0x29, false}, {0x0C, true},   // delimiter, filler
      {0x41, true},  {0x01, true},                  // non-IDR slices either way
      {0x00, false}, {0xE7, false},                 // type 0, forbidden bit
  };
  for (const Case& c : h264) EXPECT_EQ(IsValidH264NalHeader(c.header), c.valid) << int(c.header);

  struct Case2 {
    uint8_t header[2];
    bool valid;
  } h265[] = {
      {{0x40, 0x01}, true},                         // VPS
      {{0x42, 0x01}, true},                         // SPS
      {{0x44, 0x01}, true},                         // PPS
      {{0x44, 0x02}, true},                         // PPS may sit in a higher temporal layer
      {{0x42, 0x02}, false},                        // an SPS may not
      {{0x26, 0x01}, true},                         // IDR_W_RADL
      {{0x26, 0x03}, false}, {{0x02, 0x03}, true},  // TRAIL_R in layer 2
      {{0x42, 0x00}, false},                        // temporal id plus 1 of 0
      {{0xC2, 0x01}, false},                        // forbidden bit
      {{0x43, 0xF9}, false},                        // layer 63
      {{0x42, 0x09}, true},                         // layer 1
  };
  for (const Case2& c : h265) {
    EXPECT_EQ(IsValidH265NalHeader(c.header, 2), c.valid)
        << int(c.header[0]) << " " << int(c.header[1]);
  }
  const uint8_t one[] = {0x42};
  EXPECT_FALSE(IsValidH265NalHeader(one, 1));
  EXPECT_EQ(H265NalType(h265[1].header), 33);
  EXPECT_EQ(H264NalType(0x67), 7);
}

}  // namespace
}  // namespace klarvo::codecs
