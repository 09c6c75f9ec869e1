// EBML variable-length integers over a byte span: the element ids and
// element sizes of every EBML document (Matroska, WebM). The count of
// leading zero bits of the first byte, plus one, is the length of the
// integer in bytes; the first set bit is the length marker. An element id
// keeps its marker (0x1A45DFA3 is stored as those four bytes), an element
// size drops it, and a size whose remaining bits are all ones is unknown.
#ifndef KLARVO_PARSERS_MATROSKA_EBML_VINT_H
#define KLARVO_PARSERS_MATROSKA_EBML_VINT_H

#include <cstddef>
#include <cstdint>

namespace klarvo::ebml {

// A first byte of 0 would announce a ninth length byte: EBML integers are
// at most eight bytes long.
constexpr int kMaxVintLength = 8;

// The largest size an eight-byte field can state; the all-ones value above
// it marks an unknown size.
constexpr uint64_t kMaxKnownSize = (uint64_t{1} << 56) - 2;

// The length in bytes announced by each first byte, 1 to 8; 0 for 0.
struct VintLengths {
  uint8_t of[256];
};

constexpr VintLengths MakeVintLengths() {
  VintLengths table = {};
  for (int first = 1; first < 256; ++first) {
    int length = 1;
    while ((first & (0x80 >> (length - 1))) == 0) ++length;
    table.of[first] = static_cast<uint8_t>(length);
  }
  return table;
}

constexpr VintLengths kVintLengths = MakeVintLengths();

// The length in bytes announced by first, 1 to 8; 0 when first is 0.
inline int VintLength(uint8_t first) { return kVintLengths.of[first]; }

struct Vint {
  int length = 0;       // bytes taken, 1 to 8
  uint64_t value = 0;   // the bits after the marker
  uint64_t stored = 0;  // all the bytes, marker included (an element id)
  bool allOnes = false;
};

// Reads the integer at the start of [data, data + size). Returns the bytes
// taken, or 0 when the span is empty, starts with a zero byte or ends
// before the integer does.
inline size_t ReadVint(const uint8_t* data, size_t size, Vint* vint) {
  if (size == 0) return 0;
  int length = VintLength(data[0]);
  if (length == 0 || static_cast<size_t>(length) > size) return 0;
  uint64_t stored = 0;
  for (int i = 0; i < length; ++i) stored = (stored << 8) | data[i];
  uint64_t mask = (uint64_t{1} << (7 * length)) - 1;
  vint->length = length;
  vint->stored = stored;
  vint->value = stored & mask;
  vint->allOnes = vint->value == mask;
  return static_cast<size_t>(length);
}

// An element id: the stored bytes with their marker. Ids whose bits after
// the marker are all zeros or all ones are reserved and never name an
// element; those read as 0 (no bytes taken).
inline size_t ReadElementId(const uint8_t* data, size_t size, uint64_t* id) {
  Vint vint;
  size_t taken = ReadVint(data, size, &vint);
  if (taken == 0 || vint.value == 0 || vint.allOnes) return 0;
  *id = vint.stored;
  return taken;
}

// An element size: the bits after the marker; *unknown is set for the
// all-ones value of any length (the element then ends where its parent's
// next element begins).
inline size_t ReadElementSize(const uint8_t* data, size_t size, uint64_t* value, bool* unknown) {
  Vint vint;
  size_t taken = ReadVint(data, size, &vint);
  if (taken == 0) return 0;
  *unknown = vint.allOnes;
  *value = vint.allOnes ? 0 : vint.value;
  return taken;
}

}  // namespace klarvo::ebml

#endif
