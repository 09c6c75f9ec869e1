#include "parsers/codecs/vorbis_setup.h"

#include <algorithm>
#include <cstring>

#include "io/byte_reader.h"

namespace klarvo::codecs {
namespace {

constexpr char kSetupSignature[] = "\x05vorbis";
constexpr size_t kSignatureSize = sizeof kSetupSignature - 1;
constexpr uint32_t kCodebookSync = 0x564342;
// A codeword is at most 32 bits long.
constexpr uint32_t kMaxCodewordLength = 32;
constexpr uint32_t kMaxFloorType = 1;
constexpr uint32_t kMaxResidueType = 2;

// The index of the lowest set bit of a nonzero value.
uint32_t LowestSetBit(uint64_t value) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<uint32_t>(__builtin_ctzll(value));
#else
  uint32_t index = 0;
  while ((value & 1) == 0) {
    value >>= 1;
    ++index;
  }
  return index;
#endif
}

// Reads least significant bit first, as Vorbis packs its packets. A read
// past the end sets a sticky flag and gives 0. Every read takes its bits
// from one 64-bit little-endian load at the current byte, so a field costs
// a load, a shift and a mask however many bytes it spans.
class LsbBitReader {
 public:
  // The bits a window holds for certain: 64 less the up to 7 already read
  // of its first byte.
  static constexpr uint32_t kWindowBits = 57;

  LsbBitReader(const uint8_t* data, size_t size)
      : data_(data),
        size_(size),
        size_bits_(uint64_t{size} * 8),
        whole_words_end_(size >= 8 ? uint64_t{size - 7} * 8 : 0) {}

  uint32_t Read(uint32_t n) {
    if (n > 32 || n > size_bits_ - position_) {
      Fail();
      return 0;
    }
    uint64_t window = WindowAt(position_);
    position_ += n;
    return static_cast<uint32_t>(window & ((uint64_t{1} << n) - 1));
  }
  bool Flag() { return Read(1) != 0; }
  // Moves n bits on; false (and the flag) when fewer remain.
  bool Skip(uint64_t n) {
    if (n > size_bits_ - position_) return Fail();
    position_ += n;
    return true;
  }
  // Moves over the lengths of a sparse codebook of count entries, as a
  // loop of Flag() and, for a used entry, Read(5) would: false (and the
  // overrun flag) when the bits run out. The entries are taken a window at
  // a time, by runs: the run of unused entries (clear flags) up to the
  // lowest set bit, then the run of used ones, whose flags stand every six
  // bits.
  bool SkipSparseLengths(uint32_t count) {
    constexpr uint32_t kUsedBits = 1 + 5;
    // A bit at every used entry's flag in a window, up to bit 60: past the
    // window's bits, which read 0, one of them is always clear.
    constexpr uint64_t kFlagBits = 0x1041041041041041;
    uint64_t position = position_;
    while (count != 0) {
      const uint64_t left = size_bits_ - position;
      if (left == 0) return Fail();
      // The window's bits that belong to the data.
      const uint32_t valid = left < kWindowBits ? static_cast<uint32_t>(left) : kWindowBits;
      const uint64_t window = WindowAt(position) & ((uint64_t{1} << valid) - 1);
      uint32_t at = 0;  // bits of the window consumed
      while (count != 0) {
        const uint64_t rest = window >> at;
        if ((rest & 1) == 0) {
          if (rest == 0) {
            const uint32_t run = std::min(count, valid - at);
            at += run;
            count -= run;
            break;
          }
          const uint32_t unused = LowestSetBit(rest);
          if (unused >= count) {
            at += count;
            count = 0;
            break;
          }
          at += unused;
          count -= unused;
          continue;
        }
        // Used entries while their flags are set and they end in the window.
        uint32_t run = LowestSetBit(~rest & kFlagBits) / kUsedBits;
        run = std::min({run, (valid - at) / kUsedBits, count});
        if (run == 0) {
          // The entry runs past the window: the next one starts at its flag,
          // unless the data ends first.
          if (valid < kWindowBits) return Fail();
          break;
        }
        at += run * kUsedBits;
        count -= run;
      }
      position += at;
    }
    position_ = position;
    return true;
  }
  uint64_t Remaining() const { return size_bits_ - position_; }
  bool Overrun() const { return overrun_; }

 private:
  // At least kWindowBits bits from position on, the first in bit 0; bits
  // past the end read as 0.
  uint64_t WindowAt(uint64_t position) const {
    const size_t byte = static_cast<size_t>(position >> 3);
    uint64_t word = 0;
    if (position < whole_words_end_) {
      word = LoadU64LE(data_ + byte);
    } else {
      for (size_t i = size_ - byte; i-- > 0;) word = (word << 8) | data_[byte + i];
    }
    return word >> (position & 7);
  }
  bool Fail() {
    overrun_ = true;
    position_ = size_bits_;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  uint64_t size_bits_;
  // Below this bit position, the eight bytes from the position's byte on
  // lie in the data.
  uint64_t whole_words_end_;
  uint64_t position_ = 0;
  bool overrun_ = false;
};

// The number of bits a value needs: ilog(0) = 0, ilog(1) = 1, ilog(7) = 3.
uint32_t Ilog(uint32_t value) {
  uint32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// base^exponent, or limit + 1 when that is larger than limit.
uint64_t PowerUpTo(uint64_t base, uint32_t exponent, uint64_t limit) {
  if (base <= 1) return exponent == 0 ? 1 : base;
  uint64_t result = 1;
  for (uint32_t i = 0; i < exponent; ++i) {
    if (result > limit / base) return limit + 1;
    result *= base;
  }
  return result;
}

// The largest r with r^dimensions <= entries (dimensions at least 1): the
// scalar values of a lattice codebook. Found by halving the range from
// 0 to 2^ceil(ilog(entries) / dimensions), whose top is too large.
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions) {
  uint64_t low = 0;
  uint64_t high = uint64_t{1} << ((Ilog(entries) + dimensions - 1) / dimensions);
  while (high - low > 1) {
    uint64_t middle = low + (high - low) / 2;
    if (PowerUpTo(middle, dimensions, entries) <= entries) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

bool SkipCodebook(LsbBitReader* bits) {
  if (bits->Read(24) != kCodebookSync) return false;
  uint32_t dimensions = bits->Read(16);
  uint32_t entries = bits->Read(24);
  if (bits->Flag()) {
    // Ordered: runs of entries of one length, each length one longer.
    uint32_t entry = 0;
    uint32_t length = bits->Read(5) + 1;
    while (entry < entries && !bits->Overrun()) {
      if (length > kMaxCodewordLength) return false;
      uint32_t run = bits->Read(Ilog(entries - entry));
      if (run > entries - entry) return false;
      entry += run;
      ++length;
    }
  } else if (bits->Flag()) {
    // Sparse: a used flag per entry, and a length for the used ones.
    if (entries > bits->Remaining()) return false;
    if (!bits->SkipSparseLengths(entries)) return false;
  } else {
    if (!bits->Skip(uint64_t{entries} * 5)) return false;
  }
  uint32_t lookup_type = bits->Read(4);
  if (lookup_type == 0) return !bits->Overrun();
  if (lookup_type > 2) return false;
  bits->Skip(64);  // minimum and delta values
  uint32_t value_bits = bits->Read(4) + 1;
  bits->Read(1);  // sequence flag
  if (dimensions == 0) return false;
  uint64_t values =
      lookup_type == 1 ? Lookup1Values(entries, dimensions) : uint64_t{entries} * dimensions;
  // At most 2^40 values of at most 16 bits: the product fits.
  return bits->Skip(values * value_bits);
}

bool SkipFloor(LsbBitReader* bits) {
  uint32_t type = bits->Read(16);
  if (type > kMaxFloorType) return false;
  if (type == 0) {
    bits->Skip(8 + 16 + 16 + 6 + 8);  // order, rate, bark map size, amplitude bits and offset
    uint32_t books = bits->Read(4) + 1;
    return bits->Skip(uint64_t{books} * 8);
  }
  uint32_t partitions = bits->Read(5);
  uint32_t classes_of[32] = {};
  uint32_t maximum_class = 0;
  bool any = false;
  for (uint32_t i = 0; i < partitions; ++i) {
    classes_of[i] = bits->Read(4);
    if (!any || classes_of[i] > maximum_class) maximum_class = classes_of[i];
    any = true;
  }
  uint32_t dimensions_of[16] = {};
  for (uint32_t c = 0; any && c <= maximum_class; ++c) {
    dimensions_of[c] = bits->Read(3) + 1;
    uint32_t subclasses = bits->Read(2);
    if (subclasses != 0) bits->Read(8);     // master book
    bits->Skip(uint64_t{8} << subclasses);  // one book per subclass
  }
  bits->Read(2);  // multiplier
  uint32_t range_bits = bits->Read(4);
  for (uint32_t i = 0; i < partitions; ++i) {
    bits->Skip(uint64_t{dimensions_of[classes_of[i]]} * range_bits);
  }
  return !bits->Overrun();
}

bool SkipResidue(LsbBitReader* bits) {
  if (bits->Read(16) > kMaxResidueType) return false;
  bits->Skip(24 + 24 + 24);  // begin, end, partition size
  uint32_t classifications = bits->Read(6) + 1;
  bits->Read(8);  // classification book
  uint32_t books = 0;
  for (uint32_t i = 0; i < classifications; ++i) {
    uint32_t cascade = bits->Read(3);
    if (bits->Flag()) cascade |= bits->Read(5) << 3;
    for (uint32_t b = cascade; b != 0; b &= b - 1) ++books;
  }
  return bits->Skip(uint64_t{books} * 8);
}

bool SkipMapping(LsbBitReader* bits, uint32_t channels) {
  if (bits->Read(16) != 0) return false;
  uint32_t submaps = bits->Flag() ? bits->Read(4) + 1 : 1;
  if (bits->Flag()) {
    uint32_t steps = bits->Read(8) + 1;
    uint32_t channel_bits = Ilog(channels - 1);
    bits->Skip(uint64_t{steps} * channel_bits * 2);  // magnitude and angle channels
  }
  if (bits->Read(2) != 0) return false;  // reserved
  if (submaps > 1) bits->Skip(uint64_t{channels} * 4);
  return bits->Skip(uint64_t{submaps} * 24);  // time placeholder, floor and residue
}

}  // namespace

bool ReadVorbisModes(const uint8_t* packet, size_t size, uint32_t channels, VorbisModes* modes) {
  if (size < kSignatureSize || std::memcmp(packet, kSetupSignature, kSignatureSize) != 0) {
    return false;
  }
  if (channels == 0) return false;
  LsbBitReader bits(packet + kSignatureSize, size - kSignatureSize);
  uint32_t codebooks = bits.Read(8) + 1;
  for (uint32_t i = 0; i < codebooks; ++i) {
    if (!SkipCodebook(&bits)) return false;
  }
  uint32_t times = bits.Read(6) + 1;
  for (uint32_t i = 0; i < times; ++i) {
    if (bits.Read(16) != 0) return false;
  }
  uint32_t floors = bits.Read(6) + 1;
  for (uint32_t i = 0; i < floors; ++i) {
    if (!SkipFloor(&bits)) return false;
  }
  uint32_t residues = bits.Read(6) + 1;
  for (uint32_t i = 0; i < residues; ++i) {
    if (!SkipResidue(&bits)) return false;
  }
  uint32_t mappings = bits.Read(6) + 1;
  for (uint32_t i = 0; i < mappings; ++i) {
    if (!SkipMapping(&bits, channels)) return false;
  }
  VorbisModes found;
  found.count = bits.Read(6) + 1;
  for (uint32_t i = 0; i < found.count; ++i) {
    bool long_block = bits.Flag();
    if (bits.Read(16) != 0 || bits.Read(16) != 0) return false;  // window and transform types
    if (bits.Read(8) >= mappings) return false;
    if (long_block) found.longBlock |= uint64_t{1} << i;
  }
  if (!bits.Flag() || bits.Overrun()) return false;  // the framing bit
  *modes = found;
  return true;
}

int VorbisPacketBlockFlag(const uint8_t* packet, size_t size, const VorbisModes& modes) {
  if (size == 0 || modes.count == 0 || (packet[0] & 1) != 0) return -1;
  // The mode number follows the packet type bit, in at most 6 bits.
  uint32_t mode_bits = Ilog(modes.count - 1);
  uint32_t mode = (packet[0] >> 1) & ((1u << mode_bits) - 1);
  if (mode >= modes.count) return -1;
  return (modes.longBlock >> mode) & 1 ? 1 : 0;
}

}  // namespace klarvo::codecs
