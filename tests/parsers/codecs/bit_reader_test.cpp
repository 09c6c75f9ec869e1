#include "parsers/codecs/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "parsers/codecs/bit_writer.h"

namespace klarvo::codecs {
namespace {

TEST(BitReaderTest, ReadsFieldsAcrossByteBoundaries) {
  const uint8_t bytes[] = {0xA5, 0x3C, 0xFF, 0x00, 0x81, 0x7E};
  BitReader bits(bytes, sizeof bytes);
  EXPECT_EQ(bits.ReadBits(3), 0x5u);          // 101
  EXPECT_EQ(bits.ReadBits(7), 0x14u);         // 00101 00
  EXPECT_EQ(bits.ReadBits(0), 0u);            // nothing read
  EXPECT_EQ(bits.ReadBits(32), 0xF3FC0205u);  // 111100 11111111 00000000 10000001 01
  EXPECT_EQ(bits.BitsRemaining(), 6u);
  EXPECT_EQ(bits.ReadBit(), 1u);
  EXPECT_FALSE(bits.Overrun());
  bits.AlignToByte();
  EXPECT_TRUE(bits.ByteAligned());
  EXPECT_EQ(bits.BitsRemaining(), 0u);
  EXPECT_FALSE(bits.Overrun());
}

TEST(BitReaderTest, EveryWidthAtEveryPlaceAgainstABitWiseRead) {
  // Eight bytes are taken at once where the span holds them and one by one
  // near its end: both agree with reading the bits one at a time.
  std::vector<uint8_t> bytes(20);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 73 + 29);
  auto bit = [&](uint64_t at) { return (bytes[at / 8] >> (7 - at % 8)) & 1u; };
  for (uint64_t start = 0; start < bytes.size() * 8; ++start) {
    for (int n = 1; n <= 32 && start + static_cast<uint64_t>(n) <= bytes.size() * 8; ++n) {
      BitReader bits(bytes.data(), bytes.size());
      bits.Skip(start);
      uint32_t expected = 0;
      for (int k = 0; k < n; ++k)
        expected = (expected << 1) | bit(start + static_cast<uint64_t>(k));
      ASSERT_EQ(bits.ReadBits(n), expected) << "start " << start << " width " << n;
      ASSERT_FALSE(bits.Overrun());
    }
  }
}

TEST(BitReaderTest, OverrunGivesZeroAndSticks) {
  const uint8_t bytes[] = {0xFF, 0xFF};
  BitReader bits(bytes, sizeof bytes);
  EXPECT_EQ(bits.ReadBits(12), 0xFFFu);
  EXPECT_EQ(bits.ReadBits(5), 0u);  // one bit short: nothing of the four left is given
  EXPECT_TRUE(bits.Overrun());
  EXPECT_EQ(bits.BitsRemaining(), 0u);
  EXPECT_EQ(bits.ReadBits(1), 0u);
  EXPECT_TRUE(bits.Overrun());

  BitReader skipping(bytes, sizeof bytes);
  skipping.Skip(16);
  EXPECT_FALSE(skipping.Overrun());
  skipping.Skip(1);
  EXPECT_TRUE(skipping.Overrun());

  BitReader wide(bytes, sizeof bytes);
  EXPECT_EQ(wide.ReadBits(33), 0u);
  EXPECT_TRUE(wide.Overrun());

  BitReader empty(nullptr, 100);
  EXPECT_EQ(empty.BitsRemaining(), 0u);
  EXPECT_EQ(empty.ReadUe(), 0u);
  EXPECT_TRUE(empty.Overrun());
}

TEST(BitReaderTest, ExpGolombCodes) {
  struct Case {
    uint64_t ue;
  } cases[] = {{0}, {1}, {2}, {3}, {7}, {254}, {255}, {65535}, {0x7FFFFFFF}, {0xFFFFFFFE}};
  for (const Case& c : cases) {
    test::BitWriter w;
    w.Ue(c.ue).Bits(1, 1);
    BitReader bits(w.Data().data(), w.Data().size());
    EXPECT_EQ(bits.ReadUe(), c.ue);
    EXPECT_EQ(bits.ReadBit(), 1u) << c.ue;
    EXPECT_FALSE(bits.Overrun()) << c.ue;
  }
  const int64_t signedValues[] = {0, 1, -1, 2, -2, 127, -128, 0x7FFFFFFF, -0x7FFFFFFF};
  for (int64_t v : signedValues) {
    test::BitWriter w;
    w.Se(v);
    BitReader bits(w.Data().data(), w.Data().size());
    EXPECT_EQ(bits.ReadSe(), v);
    EXPECT_FALSE(bits.Overrun()) << v;
  }
}

TEST(BitReaderTest, ExpGolombCodeTooLongOrCutShort) {
  // 32 leading zeros cannot give a 32-bit value.
  const uint8_t tooLong[] = {0, 0, 0, 0, 0x80, 0, 0, 0, 0};
  BitReader bits(tooLong, sizeof tooLong);
  EXPECT_EQ(bits.ReadUe(), 0u);
  EXPECT_TRUE(bits.Overrun());
  // All zeros to the end.
  const uint8_t zeros[] = {0, 0};
  BitReader allZero(zeros, sizeof zeros);
  EXPECT_EQ(allZero.ReadUe(), 0u);
  EXPECT_TRUE(allZero.Overrun());
  // The prefix is there, the suffix is not: seven zeros, the one, nothing.
  const uint8_t cut[] = {0x01};
  BitReader shortSuffix(cut, sizeof cut);
  EXPECT_EQ(shortSuffix.ReadUe(), 0u);
  EXPECT_TRUE(shortSuffix.Overrun());
}

// ue(v) read one bit at a time, as the code is defined: the zeros up to the
// first one, then as many bits again. Returns the value, and leaves the
// position and the overrun flag where such a reader would.
struct BitWiseUe {
  const std::vector<uint8_t>& bytes;
  uint64_t position;
  bool overrun;
  uint32_t Bit() {
    if (position >= bytes.size() * 8) {
      overrun = true;
      return 0;
    }
    const uint32_t bit = (bytes[position / 8] >> (7 - position % 8)) & 1u;
    ++position;
    return bit;
  }
  uint32_t Read() {
    if (overrun) {
      Bit();
      return 0;
    }
    int zeros = 0;
    while (Bit() == 0) {
      if (overrun) return 0;
      if (++zeros > kMaxExpGolombLeadingZeros) {
        overrun = true;
        return 0;
      }
    }
    if (zeros > static_cast<int>(bytes.size() * 8 - position)) {
      position = bytes.size() * 8;
      overrun = true;
      return 0;
    }
    uint64_t suffix = 0;
    for (int i = 0; i < zeros; ++i) suffix = (suffix << 1) | Bit();
    return static_cast<uint32_t>(((uint64_t{1} << zeros) - 1) + suffix);
  }
};

TEST(BitReaderTest, ExpGolombCodesAtEveryPlaceAgainstABitWiseRead) {
  // Spans mostly of zero bytes give long codes, codes cut by the end, and
  // runs of 32 zeros; every start, with and without an earlier overrun.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> bytes(next() % 14);
    for (uint8_t& b : bytes) {
      const uint32_t r = next() >> 16;
      b = r % 3 == 0   ? static_cast<uint8_t>(r >> 4)
          : r % 3 == 1 ? 0
                       : static_cast<uint8_t>(1u << (r % 8));
    }
    for (uint64_t start = 0; start <= bytes.size() * 8; ++start) {
      for (bool overrun_first : {false, true}) {
        BitReader bits(bytes.data(), bytes.size());
        bits.Skip(start);
        if (overrun_first) bits.ReadBits(33);  // sets the flag, moves nothing
        BitWiseUe reference{bytes, start, overrun_first};
        uint32_t expected[3], got[3];
        for (int k = 0; k < 3; ++k) {
          expected[k] = reference.Read();
          got[k] = bits.ReadUe();
        }
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(got[k], expected[k]) << trial << " " << start << " " << k;
        ASSERT_EQ(bits.Position(), reference.position) << trial << " " << start;
        ASSERT_EQ(bits.Overrun(), reference.overrun) << trial << " " << start;
      }
    }
  }
}

TEST(BitReaderTest, EmulationPreventionRemoval) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00}},
      {{0x00, 0x00, 0x03, 0x03}, {0x00, 0x00, 0x03}},  // the byte after an escape is kept
      {{0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}},
      {{0x00, 0x00, 0x00, 0x03, 0x02}, {0x00, 0x00, 0x00, 0x02}},
      {{0x12, 0x00, 0x00, 0x03}, {0x12, 0x00, 0x00}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(16, 0xEE);
    const size_t n = RemoveEmulationPrevention(c.in.data(), c.in.size(), out.data(), out.size());
    out.resize(n);
    EXPECT_EQ(out, c.out);
  }
  // The caller's capacity bounds the output.
  const uint8_t in[] = {1, 2, 0, 0, 3, 4, 5};
  uint8_t out[4] = {};
  EXPECT_EQ(RemoveEmulationPrevention(in, sizeof in, out, sizeof out), 4u);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(RemoveEmulationPrevention(in, sizeof in, out, 0), 0u);
}

}  // namespace
}  // namespace klarvo::codecs
