// A 16-byte GUID in its structured form: one 32-bit, two 16-bit fields and
// eight bytes, the integer fields little-endian in files.
#ifndef KLARVO_IO_GUID_H
#define KLARVO_IO_GUID_H

#include <cstdint>
#include <cstring>

namespace klarvo {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

inline bool operator==(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }

}  // namespace klarvo

#endif
