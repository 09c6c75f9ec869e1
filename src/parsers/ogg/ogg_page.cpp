#include "parsers/ogg/ogg_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/byte_reader.h"

namespace klarvo {
namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr size_t kCrcOffset = 22;
constexpr size_t kCrcSize = 4;

// CRC tables for sixteen bytes at a time: table 0 holds the CRC of each
// byte value, most significant bit first; table k the same byte followed by
// k zero bytes, so that one step takes sixteen bytes.
constexpr size_t kCrcStep = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kCrcStep>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables = {};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
    tables[0][i] = crc;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

uint32_t UpdateCrc(uint32_t crc, uint8_t byte) {
  return (crc << 8) ^ kCrcTables[0][((crc >> 24) ^ byte) & 0xFF];
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t size) {
  const auto& t = kCrcTables;
  size_t i = 0;
  for (; size - i >= kCrcStep; i += kCrcStep) {
    // Sixteen bytes as two big-endian words, the CRC so far over the first
    // four; byte j of the step goes through table 15 - j.
    const uint64_t a = LoadU64BE(bytes + i) ^ (uint64_t{crc} << 32);
    const uint64_t b = LoadU64BE(bytes + i + 8);
    crc = t[15][a >> 56] ^ t[14][(a >> 48) & 0xFF] ^ t[13][(a >> 40) & 0xFF] ^
          t[12][(a >> 32) & 0xFF] ^ t[11][(a >> 24) & 0xFF] ^ t[10][(a >> 16) & 0xFF] ^
          t[9][(a >> 8) & 0xFF] ^ t[8][a & 0xFF] ^ t[7][b >> 56] ^ t[6][(b >> 48) & 0xFF] ^
          t[5][(b >> 40) & 0xFF] ^ t[4][(b >> 32) & 0xFF] ^ t[3][(b >> 24) & 0xFF] ^
          t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
  }
  for (; i < size; ++i) crc = UpdateCrc(crc, bytes[i]);
  return crc;
}

}  // namespace

bool ReadOggPageHeader(const uint8_t* p, OggPageHeader* header) {
  // Version 0, and no flag bits beyond the three defined.
  if (LoadU32BE(p) != kOggCapturePattern || p[4] != 0 || (p[5] & ~kOggDefinedFlags) != 0) {
    return false;
  }
  header->flags = p[5];
  uint64_t granule = (uint64_t{LoadU32LE(p + 10)} << 32) | LoadU32LE(p + 6);
  header->granule = static_cast<int64_t>(granule);
  header->serial = LoadU32LE(p + 14);
  header->sequence = LoadU32LE(p + 18);
  header->crc = LoadU32LE(p + 22);
  header->segments = p[26];
  return true;
}

size_t FindCapturePattern(const uint8_t* data, size_t size) {
  constexpr size_t kPatternSize = 4;
  // The first byte by memchr, which passes over the bytes between at
  // machine speed; then the other three.
  for (size_t at = 0; size - at >= kPatternSize;) {
    const void* o = std::memchr(data + at, 'O', size - at - (kPatternSize - 1));
    if (o == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(o) - data);
    if (LoadU32BE(data + at) == kOggCapturePattern) return at;
    ++at;
  }
  return size;
}

uint32_t OggPageCrc(const uint8_t* page, size_t size) {
  // The first two steps' bytes with the CRC field as zeros, then the rest
  // of the page as it is.
  constexpr size_t kHeadBytes = 2 * kCrcStep;
  uint8_t head[kHeadBytes];
  const size_t head_size = std::min(size, kHeadBytes);
  if (head_size != 0) std::memcpy(head, page, head_size);
  for (size_t i = kCrcOffset; i < kCrcOffset + kCrcSize && i < head_size; ++i) head[i] = 0;
  const uint32_t crc = UpdateCrc(0, head, head_size);
  return UpdateCrc(crc, page + head_size, size - head_size);
}

size_t OggBodySize(const uint8_t* lacing, size_t segments) {
  size_t size = 0;
  for (size_t i = 0; i < segments; ++i) size += lacing[i];
  return size;
}

bool ParseOggPageLayout(const uint8_t* data, size_t avail, OggPage* page) {
  if (avail < kOggPageHeaderSize || !ReadOggPageHeader(data, &page->header)) return false;
  size_t segments = page->header.segments;
  if (segments > avail - kOggPageHeaderSize) return false;
  page->lacing = data + kOggPageHeaderSize;
  page->bodySize = OggBodySize(page->lacing, segments);
  size_t header_size = kOggPageHeaderSize + segments;
  if (page->bodySize > avail - header_size) return false;
  page->body = data + header_size;
  page->size = header_size + page->bodySize;
  return true;
}

bool ParseOggPage(const uint8_t* data, size_t avail, OggPage* page) {
  return ParseOggPageLayout(data, avail, page) && OggPageCrc(data, page->size) == page->header.crc;
}

bool FirstPacketOfPage(const OggPage& page, const uint8_t** packet, size_t* size) {
  if ((page.header.flags & kOggContinued) != 0) return false;
  size_t length = 0;
  for (size_t i = 0; i < page.header.segments; ++i) {
    length += page.lacing[i];
    if (page.lacing[i] < 255) {
      *packet = page.body;
      *size = length;
      return true;
    }
  }
  return false;
}

}  // namespace klarvo
