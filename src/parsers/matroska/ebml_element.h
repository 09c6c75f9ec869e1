// EBML elements held in memory: the header (id and size) of each element,
// the walk over the children of a master element, and the decoding of the
// value types (unsigned and signed integers, floats, strings).
#ifndef KLARVO_PARSERS_MATROSKA_EBML_ELEMENT_H
#define KLARVO_PARSERS_MATROSKA_EBML_ELEMENT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "parsers/matroska/ebml_vint.h"

namespace klarvo::ebml {

// An id of up to eight bytes and a size of up to eight bytes.
constexpr size_t kMaxHeaderLength = 16;

// Masters nest at most this deep below the span a walk starts from. A
// Matroska file needs six levels (Segment, Tags, Tag, SimpleTag and two
// nested SimpleTags are the deepest real writers go); sixteen leaves room
// for any writer and keeps every walk bounded.
constexpr int kMaxDepth = 16;

struct ElementHeader {
  uint64_t id = 0;
  uint64_t size = 0;  // payload bytes; 0 when the size is unknown
  bool unknownSize = false;
  uint32_t headerLength = 0;  // bytes of the id and size fields
};

// The first eight bytes at data as one big-endian integer.
inline uint64_t LoadWord(const uint8_t* data) {
  return (uint64_t{data[0]} << 56) | (uint64_t{data[1]} << 48) | (uint64_t{data[2]} << 40) |
         (uint64_t{data[3]} << 32) | (uint64_t{data[4]} << 24) | (uint64_t{data[5]} << 16) |
         (uint64_t{data[6]} << 8) | uint64_t{data[7]};
}

// The big-endian integer of the length bytes at data, 0 to 8 of them;
// available (at least length) bytes may be read.
inline uint64_t LoadBytes(const uint8_t* data, size_t length, size_t available) {
  if (length == 0) return 0;
  if (available >= 8) return LoadWord(data) >> (64 - 8 * length);
  // Fewer than eight bytes: length is below eight, so a group of four, one
  // of two and a single byte make it up.
  uint64_t value = 0;
  size_t i = 0;
  if (length & 4) {
    value = (uint64_t{data[0]} << 24) | (uint64_t{data[1]} << 16) | (uint64_t{data[2]} << 8) |
            uint64_t{data[3]};
    i = 4;
  }
  if (length & 2) {
    value = (value << 16) | (uint64_t{data[i]} << 8) | uint64_t{data[i + 1]};
    i += 2;
  }
  if (length & 1) value = (value << 8) | data[i];
  return value;
}

// Fills header from its decoded fields.
inline bool SetHeader(uint64_t id, uint64_t payload, uint64_t sizeMask, size_t headerLength,
                      ElementHeader* header) {
  header->id = id;
  header->unknownSize = payload == sizeMask;
  header->size = header->unknownSize ? 0 : payload;
  header->headerLength = static_cast<uint32_t>(headerLength);
  return true;
}

// Fills header from the id and size fields as stored (idLength and
// sizeLength bytes long, marker bits included); false for a reserved id
// (all zeros or all ones after the marker).
inline bool DecodeHeader(uint64_t id, size_t idLength, uint64_t sizeField, size_t sizeLength,
                         ElementHeader* header) {
  const uint64_t idMask = (uint64_t{1} << (7 * idLength)) - 1;
  if ((id & idMask) == 0 || (id & idMask) == idMask) return false;
  const uint64_t sizeMask = (uint64_t{1} << (7 * sizeLength)) - 1;
  return SetHeader(id, sizeField & sizeMask, sizeMask, idLength + sizeLength, header);
}

// Reads the header at the start of [data, data + size); false when the id
// or the size is invalid or cut off. Every walk reads one header per
// element: the common short forms are read directly, and where eight bytes
// remain a longer field is cut from one word.
inline bool ReadElementHeader(const uint8_t* data, size_t size, ElementHeader* header) {
  // Most elements have an id of one or two bytes and a size of one byte.
  if (size >= 3) {
    const uint8_t first = data[0];
    if (first >= 0x80 && data[1] >= 0x80) {
      // The reserved one-byte ids: all zeros or all ones after the marker.
      if (first == 0x80 || first == 0xFF) return false;
      return SetHeader(first, data[1] & 0x7F, 0x7F, 2, header);
    }
    if ((first & 0xC0) == 0x40 && data[2] >= 0x80) {
      const uint64_t id = (uint64_t{first} << 8) | data[1];
      if ((id & 0x3FFF) == 0 || (id & 0x3FFF) == 0x3FFF) return false;
      return SetHeader(id, data[2] & 0x7F, 0x7F, 3, header);
    }
  }
  if (size == 0) return false;
  const size_t idLength = static_cast<size_t>(VintLength(data[0]));
  // The size field needs at least one byte after the id.
  if (idLength == 0 || idLength >= size) return false;
  const size_t sizeLength = static_cast<size_t>(VintLength(data[idLength]));
  if (sizeLength == 0 || sizeLength > size - idLength) return false;
  const uint64_t id = LoadBytes(data, idLength, size);
  const uint64_t stored = LoadBytes(data + idLength, sizeLength, size - idLength);
  return DecodeHeader(id, idLength, stored, sizeLength, header);
}

// One child element and its payload, which lies inside the parent.
struct Element {
  uint64_t id = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int depth = 0;  // of the element's own children
};

// The children of a master element, in order. The walk ends at the
// master's end, at a header that cannot be read, or at a child whose size
// overruns what remains of the master: a damaged child hides the rest. A
// child of unknown size takes the rest of the master.
class ElementCursor {
 public:
  ElementCursor(const uint8_t* data, size_t size, int depth = 0)
      : pos_(data), end_(data + size), depth_(depth) {}

  bool Next(Element* element) {
    if (pos_ >= end_) return false;
    size_t remaining = static_cast<size_t>(end_ - pos_);
    ElementHeader header;
    if (!ReadElementHeader(pos_, remaining, &header)) return Stop();
    remaining -= header.headerLength;
    if (!header.unknownSize && header.size > remaining) return Stop();
    const size_t payload = header.unknownSize ? remaining : static_cast<size_t>(header.size);
    element->id = header.id;
    element->data = pos_ + header.headerLength;
    element->size = payload;
    element->depth = depth_ + 1;
    pos_ = element->data + payload;
    return true;
  }
  // True when the walk stopped before the master's end.
  bool Damaged() const { return damaged_; }

 private:
  // A header that cannot be read, or a child that overruns the master.
  bool Stop() {
    damaged_ = true;
    pos_ = end_;
    return false;
  }

  const uint8_t* pos_;
  const uint8_t* end_;
  int depth_;
  bool damaged_ = false;
};

// The children of element; an empty walk for an element kMaxDepth levels
// down.
inline ElementCursor Children(const Element& element) {
  if (element.depth >= kMaxDepth) return ElementCursor(element.data, 0, element.depth);
  return ElementCursor(element.data, element.size, element.depth);
}

// Value decoders. An unsigned or signed integer has 0 to 8 bytes (0 bytes
// is the value 0); a float has 0, 4 or 8 bytes. False, leaving *value as it
// was, for any other length.
inline bool ReadUnsigned(const Element& element, uint64_t* value) {
  if (element.size > 8) return false;
  *value = LoadBytes(element.data, element.size, element.size);
  return true;
}
bool ReadSigned(const Element& element, int64_t* value);
bool ReadFloat(const Element& element, double* value);
// The size bytes at data up to the first NUL, in place.
inline std::string_view TextUpToNul(const uint8_t* data, size_t size) {
  if (size == 0) return std::string_view();
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  return std::string_view(reinterpret_cast<const char*>(data), length);
}
// The bytes of a string or UTF-8 element up to its first NUL (writers may
// pad with NULs), in place.
inline std::string_view ReadText(const Element& element) {
  return TextUpToNul(element.data, element.size);
}
// The same bytes as a string of their own.
std::string ReadString(const Element& element);

}  // namespace klarvo::ebml

#endif
