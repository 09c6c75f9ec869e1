// The Ogg CRC against its bit-by-bit definition: every length around the
// steps of sixteen bytes and the length from which runs are folded, from
// aligned and unaligned starts, and carried from one run into the next.
#include "parsers/ogg/ogg_crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace klarvo {
namespace {

uint32_t SlowCrc(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t{bytes[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

std::vector<uint8_t> Bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 12345;
  for (uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 23);
  }
  return bytes;
}

TEST(OggCrc, EveryLengthFromAlignedAndUnalignedStarts) {
  const std::vector<uint8_t> bytes = Bytes(600 + 16);
  for (size_t start : {0, 1, 7, 15}) {
    for (size_t size = 0; size <= 600; ++size) {
      ASSERT_EQ(UpdateOggCrc(0, bytes.data() + start, size), SlowCrc(bytes.data() + start, size))
          << start << " " << size;
    }
  }
  // Pages of every size class, up to the largest a page can be.
  const std::vector<uint8_t> long_run = Bytes(65307);
  for (size_t size : {4096 + 13, 65307}) {
    EXPECT_EQ(UpdateOggCrc(0, long_run.data(), size), SlowCrc(long_run.data(), size)) << size;
  }
}

TEST(OggCrc, CarriedFromOneRunIntoTheNext) {
  const std::vector<uint8_t> bytes = Bytes(400);
  const uint32_t whole = SlowCrc(bytes.data(), bytes.size());
  for (size_t split = 0; split <= bytes.size(); split += 7) {
    uint32_t crc = UpdateOggCrc(0, bytes.data(), split);
    EXPECT_EQ(UpdateOggCrc(crc, bytes.data() + split, bytes.size() - split), whole) << split;
  }
}

}  // namespace
}  // namespace klarvo
