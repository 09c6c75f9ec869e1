#include "parsers/codecs/bit_reader.h"

#include <limits>

namespace klarvo::codecs {
namespace {

// The number of zero bits above the highest set bit of a nonzero value.
int CountLeadingZeros(uint64_t value) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(value);
#else
  int zeros = 0;
  for (uint64_t bit = uint64_t{1} << 63; (value & bit) == 0; bit >>= 1) ++zeros;
  return zeros;
#endif
}

}  // namespace

BitReader::BitReader(const uint8_t* data, size_t size) : data_(data) {
  // A span larger than 2^61 bytes cannot exist; its bit count is clamped so
  // that it cannot wrap.
  constexpr uint64_t kMaxBytes = std::numeric_limits<uint64_t>::max() / 8;
  const uint64_t bytes = data == nullptr ? 0 : static_cast<uint64_t>(size);
  size_bits_ = (bytes > kMaxBytes ? kMaxBytes : bytes) * 8;
}

uint32_t BitReader::ReadBitsAtEdge(int n) {
  if (n < 0 || n > 32) {
    overrun_ = true;
    return 0;
  }
  if (static_cast<uint64_t>(n) > size_bits_ - position_) {
    position_ = size_bits_;
    overrun_ = true;
  }
  return 0;
}

void BitReader::Skip(uint64_t n) {
  if (n > size_bits_ - position_) {
    position_ = size_bits_;
    overrun_ = true;
    return;
  }
  position_ += n;
}

uint32_t BitReader::ReadUe() {
  // Once a read has overrun, a code reads as 0 and takes one bit.
  if (overrun_) {
    ReadBits(1);
    return 0;
  }
  // The leading zero bits are counted in one window, which holds at least
  // 57 bits: more than the 32 zeros that end a code too long to be a value.
  const uint64_t left = size_bits_ - position_;
  const uint64_t window = Window();
  const uint64_t zeros = window == 0 ? 64 : static_cast<uint64_t>(CountLeadingZeros(window));
  if (zeros > static_cast<uint64_t>(kMaxExpGolombLeadingZeros) &&
      left > static_cast<uint64_t>(kMaxExpGolombLeadingZeros)) {
    // 32 zero bits read, no value.
    position_ += kMaxExpGolombLeadingZeros + 1;
    overrun_ = true;
    return 0;
  }
  if (zeros >= left) {
    // The span ends inside the run of zeros.
    position_ = size_bits_;
    overrun_ = true;
    return 0;
  }
  position_ += zeros + 1;  // the zeros and the one that ends them
  if (zeros == 0) return 0;
  // 2^lz - 1 + the lz bits that follow: at most 2^32 - 2.
  const int leading_zeros = static_cast<int>(zeros);
  const uint64_t value = ((uint64_t{1} << leading_zeros) - 1) + ReadBits(leading_zeros);
  if (overrun_) return 0;
  return static_cast<uint32_t>(value);
}

int32_t BitReader::ReadSe() {
  const uint32_t k = ReadUe();
  // Odd codes are positive: 1 → 1, 2 → -1, 3 → 2 ...
  const int64_t magnitude = (static_cast<int64_t>(k) + 1) / 2;
  return static_cast<int32_t>((k & 1) != 0 ? magnitude : -magnitude);
}

void BitReader::AlignToByte() {
  const uint64_t misalignment = position_ & 7;
  if (misalignment != 0) Skip(8 - misalignment);
}

size_t RemoveEmulationPrevention(const uint8_t* nal, size_t size, uint8_t* out, size_t capacity) {
  if (nal == nullptr || out == nullptr) return 0;
  size_t written = 0;
  int zeros = 0;
  for (size_t i = 0; i < size && written < capacity; ++i) {
    const uint8_t byte = nal[i];
    if (zeros >= 2 && byte == 0x03) {
      // The escape itself; the byte after it starts a new count.
      zeros = 0;
      continue;
    }
    out[written++] = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return written;
}

}  // namespace klarvo::codecs
