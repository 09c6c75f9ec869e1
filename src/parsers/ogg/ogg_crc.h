// The CRC Ogg pages carry: polynomial 0x04C11DB7, most significant bit
// first, initial value 0, no reflection, no final inversion. The CRC of a
// run of bytes is that run times x^32 modulo the polynomial, so a CRC can be
// carried on from one run into the next.
#ifndef KLARVO_PARSERS_OGG_OGG_CRC_H
#define KLARVO_PARSERS_OGG_OGG_CRC_H

#include <cstddef>
#include <cstdint>

namespace klarvo {

// The CRC of the bytes whose CRC is crc followed by the size bytes at
// bytes (crc 0 for a run of its own).
uint32_t UpdateOggCrc(uint32_t crc, const uint8_t* bytes, size_t size);

}  // namespace klarvo

#endif
