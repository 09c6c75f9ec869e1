// Ogg pages: the 27-byte header ("OggS", version 0, flags, granule
// position, stream serial number, page sequence number, CRC, segment
// count), the segment table of lacing values and the body they measure.
// Every field is little-endian. The CRC covers the whole page with its own
// field taken as zeros: polynomial 0x04C11DB7, initial value 0, no
// reflection, no final inversion.
#ifndef KLARVO_PARSERS_OGG_OGG_PAGE_H
#define KLARVO_PARSERS_OGG_OGG_PAGE_H

#include <cstddef>
#include <cstdint>

namespace klarvo {

constexpr size_t kOggPageHeaderSize = 27;
// 255 lacing values of 255 bytes each: no page is longer.
constexpr size_t kOggMaxPageSize = kOggPageHeaderSize + 255 + 255 * 255;
constexpr uint32_t kOggCapturePattern = 0x4F676753;  // "OggS"

// Header flags.
constexpr uint8_t kOggContinued = 0x01;  // the first packet began on an earlier page
constexpr uint8_t kOggFirstPage = 0x02;  // beginning of a logical stream
constexpr uint8_t kOggLastPage = 0x04;   // end of a logical stream
constexpr uint8_t kOggDefinedFlags = kOggContinued | kOggFirstPage | kOggLastPage;
// The granule position of a page on which no packet ends.
constexpr int64_t kOggNoGranule = -1;

struct OggPageHeader {
  uint8_t flags = 0;
  int64_t granule = kOggNoGranule;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  uint32_t crc = 0;
  uint8_t segments = 0;
};

// The fixed header in the 27 bytes at p; false unless they start with the
// capture pattern and version 0, and set no undefined flag.
bool ReadOggPageHeader(const uint8_t* p, OggPageHeader* header);

// The offset of the first capture pattern that begins in the size bytes at
// data and ends in them too; size when there is none.
size_t FindCapturePattern(const uint8_t* data, size_t size);

// The CRC of size bytes of a page (header first): the CRC field, bytes 22
// to 25, counts as zeros whatever it holds.
uint32_t OggPageCrc(const uint8_t* page, size_t size);

// One whole page in memory: its header, segment table and body.
struct OggPage {
  OggPageHeader header;
  const uint8_t* lacing = nullptr;  // header.segments lacing values
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
  size_t size = 0;  // header, segment table and body
};

// Bytes of the body the segment table measures.
size_t OggBodySize(const uint8_t* lacing, size_t segments);

// The page at data, of which avail bytes are in memory: true when the
// header, segment table and body all fit. The CRC is not checked.
bool ParseOggPageLayout(const uint8_t* data, size_t avail, OggPage* page);

// The same for a page of which held bytes are in memory, and avail bytes
// (at least held) in the file from data on: the header and segment table
// must be in memory, the body only in the file.
bool ParseOggPageLayoutIn(const uint8_t* data, size_t held, uint64_t avail, OggPage* page);

// The same, and true only when the CRC matches too.
bool ParseOggPage(const uint8_t* data, size_t avail, OggPage* page);

// The first packet of a page, when it begins and ends on the page (a
// beginning-of-stream page holds exactly the identification packet).
bool FirstPacketOfPage(const OggPage& page, const uint8_t** packet, size_t* size);

}  // namespace klarvo

#endif
