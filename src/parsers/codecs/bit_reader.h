// A most-significant-bit-first reader over a byte span, with the
// Exp-Golomb codes of the H.264 and H.265 parameter sets, and the removal of
// emulation-prevention bytes from a NAL unit.
//
// Reads never leave the span: a read that needs bits past its end gives 0,
// consumes what was left and sets a sticky overrun flag, so a header reader
// can read a whole structure and test the flag once at the end.
#ifndef KLARVO_PARSERS_CODECS_BIT_READER_H
#define KLARVO_PARSERS_CODECS_BIT_READER_H

#include <cstddef>
#include <cstdint>

#include "io/byte_reader.h"

namespace klarvo::codecs {

// Exp-Golomb codes with more leading zero bits than this cannot be a value
// of 32 bits; such a code sets the overrun flag and reads as 0.
constexpr int kMaxExpGolombLeadingZeros = 31;

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size);

  // The next n bits (0 to 32) as an unsigned number; n outside that range
  // sets the overrun flag and gives 0.
  uint32_t ReadBits(int n) {
    if (n >= 1 && n <= 32 && static_cast<uint64_t>(n) <= size_bits_ - position_) {
      const uint64_t window = Window();
      position_ += static_cast<uint64_t>(n);
      return static_cast<uint32_t>(window >> (64 - n));
    }
    return ReadBitsAtEdge(n);
  }
  uint32_t ReadBit() { return ReadBits(1); }
  bool ReadFlag() { return ReadBits(1) != 0; }
  // Moves n bits ahead (to the end of the span at most, setting the flag when
  // n goes past it).
  void Skip(uint64_t n);
  // Unsigned and signed Exp-Golomb codes, ue(v) and se(v).
  uint32_t ReadUe();
  int32_t ReadSe();
  // To the next byte boundary.
  void AlignToByte();

  bool Overrun() const { return overrun_; }
  uint64_t BitsRemaining() const { return size_bits_ - position_; }
  uint64_t Position() const { return position_; }
  bool ByteAligned() const { return (position_ & 7) == 0; }

 private:
  // The bits from the position on, the first in the top bit: at least 57
  // of them (64 less the up to 7 already read of the first byte), with the
  // bits past the span's end read as 0.
  uint64_t Window() const {
    const uint64_t byte = position_ >> 3;
    const uint64_t left = (size_bits_ >> 3) - byte;
    uint64_t word = 0;
    if (left >= 8) {
      word = LoadU64BE(data_ + byte);
    } else {
      for (uint64_t i = 0; i < left; ++i) word |= uint64_t{data_[byte + i]} << (56 - 8 * i);
    }
    return word << (position_ & 7);
  }
  // ReadBits for a width out of range, of 0, or past the end.
  uint32_t ReadBitsAtEdge(int n);

  const uint8_t* data_;
  uint64_t size_bits_;
  uint64_t position_ = 0;
  bool overrun_ = false;
};

// Copies the NAL unit of size bytes into out (capacity bytes), dropping each
// emulation-prevention byte: the 03 of every 00 00 03 sequence. Stops when
// out is full; returns the bytes written.
size_t RemoveEmulationPrevention(const uint8_t* nal, size_t size, uint8_t* out, size_t capacity);

}  // namespace klarvo::codecs

#endif
