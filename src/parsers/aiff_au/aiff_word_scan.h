// The search for the common chunk of an AIFF or AIFF-C file. The body after
// the form header is not walked chunk by chunk: it is read as a run of
// big-endian words, one at every even offset, and the first "COMM" among them
// starts the common chunk. Words are read from the source in blocks, so a
// long body costs one read per block, not one per byte.
#ifndef KLARVO_PARSERS_AIFF_AU_AIFF_WORD_SCAN_H
#define KLARVO_PARSERS_AIFF_AU_AIFF_WORD_SCAN_H

#include <cstdint>

#include "io/byte_reader.h"
#include "parsers/aiff_au/aiff_au_values.h"

namespace klarvo {

// The bytes that follow "COMM": as far as any field of the chunk can reach,
// fewer where the data ends.
struct CommonChunkBytes {
  uint8_t bytes[kCommonChunkReadLimit];
  uint32_t length = 0;
};

// Scans from the reader's position. True when "COMM" was met: chunk then
// holds the bytes that follow it. False when the scan reached size (the
// source's size), stopped advancing, or the source refused a seek.
bool FindCommonChunk(ByteReader* reader, uint64_t size, CommonChunkBytes* chunk);

}  // namespace klarvo

#endif
