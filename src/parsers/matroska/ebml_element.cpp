/*
 * Decodes signed and float payloads by letting ReadUnsigned gather the big-endian bits, then
 * reinterpreting them with memcpy; strings are copied out of the payload.
 */
#include "parsers/matroska/ebml_element.h"

#include <cstring>

namespace klarvo::ebml {

bool ReadSigned(const Element& element, int64_t* value) {
  uint64_t bits = 0;
  if (!ReadUnsigned(element, &bits)) return false;
  // Sign-extend from the element's own width.
  if (element.size > 0 && element.size < 8 && (element.data[0] & 0x80)) {
    // The one byte 0xFE becomes 0xFFFFFFFFFFFFFFFE, which is -2; eight bytes are excluded because
    // shifting by 64 is undefined.
    bits |= ~uint64_t{0} << (8 * element.size);
  }
  int64_t result = 0;
  std::memcpy(&result, &bits, sizeof result);
  *value = result;
  return true;
}

bool ReadFloat(const Element& element, double* value) {
  uint64_t bits = 0;
  switch (element.size) {
    case 0: *value = 0.0; return true;
    case 4: {
      // The result can be ignored: ReadUnsigned fails only above eight bytes.
      ReadUnsigned(element, &bits);
      uint32_t narrow = static_cast<uint32_t>(bits);
      float result = 0;
      std::memcpy(&result, &narrow, sizeof result);
      *value = result;
      return true;
    }
    case 8: {
      ReadUnsigned(element, &bits);
      double result = 0;
      std::memcpy(&result, &bits, sizeof result);
      *value = result;
      return true;
    }
    default: return false;
  }
}

// The copy stays valid after the element's bytes are gone.
std::string ReadString(const Element& element) { return std::string(ReadText(element)); }

}  // namespace klarvo::ebml
