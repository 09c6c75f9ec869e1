#include "parsers/aiff_au/aiff_au_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "parsers/aiff_au/aiff_au_fixtures.h"

namespace klarvo {
namespace {

struct RateCase {
  std::vector<uint8_t> bytes;
  uint32_t expected;
};

TEST(ExtendedToSampleRate, IntegerPartAndClamps) {
  const RateCase cases[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {test::Extended(8000), 8000},
      {test::Extended(48000), 48000},
      {test::Extended(2), 2},
      {test::Extended(0x3FFFFFFF), 0x3FFFFFFF},  // largest rate below 2^30
      // The fraction is dropped, and bytes 6 to 9 of the mantissa never count.
      {{0x40, 0x0D, 0xAC, 0x45, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 22050},
      {{0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 3},  // 1.5 * 2
      // Below 2, including 0 and 1: 1.
      {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      // 2^30 and up to 2^257: 800,000,000.
      {{0x40, 0x1D, 0x80, 0, 0, 0, 0, 0, 0, 0}, 800000000},
      {{0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 800000000},
      // Exponent bytes above 0x40: 67,108,864.
      {{0x41, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}, 67108864},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 67108864},
      // Negative: 0.
      {{0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(ExtendedToSampleRate(c.bytes.data()), c.expected)
        << "first bytes " << int{c.bytes[0]} << " " << int{c.bytes[1]};
  }
}

}  // namespace
}  // namespace klarvo
