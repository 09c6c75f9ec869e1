#include "parsers/ogg/ogg_page.h"

#include <algorithm>
#include <cstring>

#include "io/byte_reader.h"
#include "parsers/ogg/ogg_crc.h"

namespace klarvo {
namespace {

constexpr size_t kCrcOffset = 22;
constexpr size_t kCrcSize = 4;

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
  // The header's first 32 bytes with the CRC field as zeros, then the rest
  // of the page as it is.
  constexpr size_t kHeadBytes = 32;
  uint8_t head[kHeadBytes];
  const size_t head_size = std::min(size, kHeadBytes);
  if (head_size != 0) std::memcpy(head, page, head_size);
  for (size_t i = kCrcOffset; i < kCrcOffset + kCrcSize && i < head_size; ++i) head[i] = 0;
  const uint32_t crc = UpdateOggCrc(0, head, head_size);
  return UpdateOggCrc(crc, page + head_size, size - head_size);
}

size_t OggBodySize(const uint8_t* lacing, size_t segments) {
  // Eight lacing values a step: added in pairs into four 16-bit lanes, and
  // the lanes summed by one multiplication (eight values of at most 255
  // cannot carry out of a lane).
  constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FF;
  constexpr uint64_t kLanes = 0x0001000100010001;
  size_t size = 0;
  size_t i = 0;
  for (; segments - i >= 8; i += 8) {
    const uint64_t values = LoadU64LE(lacing + i);
    const uint64_t pairs = (values & kLowBytes) + ((values >> 8) & kLowBytes);
    size += static_cast<size_t>((pairs * kLanes) >> 48);
  }
  for (; i < segments; ++i) size += lacing[i];
  return size;
}

bool ParseOggPageLayout(const uint8_t* data, size_t avail, OggPage* page) {
  return ParseOggPageLayoutIn(data, avail, avail, page);
}

bool ParseOggPageLayoutIn(const uint8_t* data, size_t held, uint64_t avail, OggPage* page) {
  if (held < kOggPageHeaderSize || !ReadOggPageHeader(data, &page->header)) return false;
  size_t segments = page->header.segments;
  if (segments > held - kOggPageHeaderSize) return false;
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
