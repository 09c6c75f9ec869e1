// Big-endian fields of a record held in memory (the type-specific data of a
// RealMedia stream, a RealAudio header), read at their offsets. A field that
// does not lie wholly inside the record reads as 0.
#ifndef KLARVO_PARSERS_REALMEDIA_RECORD_FIELDS_H
#define KLARVO_PARSERS_REALMEDIA_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/byte_reader.h"

namespace klarvo::realmedia {

class RecordFields {
 public:
  RecordFields(const uint8_t* data, size_t length) : data_(data), length_(length) {}

  uint8_t U8(size_t offset) const { return Holds(offset, 1) ? data_[offset] : 0; }
  uint16_t U16BE(size_t offset) const { return Holds(offset, 2) ? LoadU16BE(data_ + offset) : 0; }
  uint32_t U32BE(size_t offset) const { return Holds(offset, 4) ? LoadU32BE(data_ + offset) : 0; }
  // Four bytes in file order, or four zeros.
  void Code(size_t offset, uint8_t code[4]) const {
    if (Holds(offset, 4)) {
      std::memcpy(code, data_ + offset, 4);
    } else {
      std::memset(code, 0, 4);
    }
  }

 private:
  bool Holds(size_t offset, size_t width) const {
    return offset <= length_ && width <= length_ - offset;
  }

  const uint8_t* data_;
  size_t length_;
};

}  // namespace klarvo::realmedia

#endif
