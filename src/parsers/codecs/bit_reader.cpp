#include "parsers/codecs/bit_reader.h"

#include <limits>

namespace klarvo::codecs {

BitReader::BitReader(const uint8_t* data, size_t size) : data_(data) {
  // A span larger than 2^61 bytes cannot exist; its bit count is clamped so
  // that it cannot wrap.
  constexpr uint64_t kMaxBytes = std::numeric_limits<uint64_t>::max() / 8;
  const uint64_t bytes = data == nullptr ? 0 : static_cast<uint64_t>(size);
  size_bits_ = (bytes > kMaxBytes ? kMaxBytes : bytes) * 8;
}

uint32_t BitReader::ReadBits(int n) {
  if (n < 0 || n > 32) {
    overrun_ = true;
    return 0;
  }
  if (static_cast<uint64_t>(n) > size_bits_ - position_) {
    position_ = size_bits_;
    overrun_ = true;
    return 0;
  }
  if (n == 0) return 0;
  // The bits lie in the bytes from the one at the position on: at most five
  // (seven bits of offset and 32 bits), loaded into one word.
  const uint64_t first = position_ >> 3;
  const int offset = static_cast<int>(position_ & 7);
  const int loaded = (offset + n + 7) / 8 * 8;
  uint64_t window = 0;
  for (int i = 0; i < loaded / 8; ++i) window = (window << 8) | data_[first + i];
  position_ += static_cast<uint64_t>(n);
  // The n bits after the offset, from the top of what was loaded.
  return static_cast<uint32_t>((window >> (loaded - offset - n)) & ((uint64_t{1} << n) - 1));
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
  int leadingZeros = 0;
  while (ReadBits(1) == 0) {
    if (overrun_) return 0;
    if (++leadingZeros > kMaxExpGolombLeadingZeros) {
      overrun_ = true;
      return 0;
    }
  }
  if (leadingZeros == 0) return 0;
  // 2^lz - 1 + the lz bits that follow: at most 2^32 - 2.
  const uint64_t value = ((uint64_t{1} << leadingZeros) - 1) + ReadBits(leadingZeros);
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
