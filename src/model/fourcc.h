// Four-character codes as the big-endian 32-bit words they are read as.
#ifndef KLARVO_MODEL_FOURCC_H
#define KLARVO_MODEL_FOURCC_H

#include <cstdint>

namespace klarvo {

constexpr uint32_t Fourcc(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// The same from a four-character literal: Fourcc("moov").
constexpr uint32_t Fourcc(const char (&code)[5]) {
  return Fourcc(code[0], code[1], code[2], code[3]);
}

}  // namespace klarvo

#endif
