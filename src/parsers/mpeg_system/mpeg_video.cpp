#include "parsers/mpeg_system/mpeg_video.h"

#include <cstring>

#include "io/byte_reader.h"
#include "model/numeric.h"
#include "parsers/codecs/annex_b.h"
#include "parsers/mpeg_system/mpeg_system_tables.h"

namespace klarvo {
namespace {

// The sequence header after its start code: size, aspect and rate (4
// bytes), then bit rate, marker, buffer size, constrained flag and the
// first matrix flag (4 bytes).
constexpr size_t kSequenceFieldsSize = 8;
constexpr size_t kMatrixSize = 64;
constexpr uint8_t kLoadIntraMatrix = 0x02;
constexpr uint8_t kLoadNonIntraMatrix = 0x01;
constexpr uint32_t kMarkerBit = 1u << 13;
// Aspect codes 1 to 14 are defined (MPEG-2 uses 1 to 4); 0 and 15 are not.
constexpr uint32_t kLastAspectCode = 14;
constexpr uint32_t kLastFrameRateCode = 8;
// A sequence extension has the extension id 1 in the top bits of its first
// byte, and 6 bytes in all.
constexpr uint8_t kSequenceExtensionId = 1;
constexpr size_t kSequenceExtensionSize = 6;

// The offset of the next 00 00 01 code at or after from, or size.
size_t FindCode(const uint8_t* data, size_t size, size_t from, uint8_t code) {
  for (size_t at = codecs::FindStartCode(data, size, from);
       at < size && size - at >= kStartCodeSize; at = codecs::FindStartCode(data, size, at + 1)) {
    if (data[at + 3] == code) return at;
  }
  return size;
}

}  // namespace

uint32_t GopTimeMs(uint32_t time_code, uint32_t frame_rate_code) {
  uint32_t hours = (time_code >> 26) & 0x1F;
  uint32_t minutes = (time_code >> 20) & 0x3F;
  uint32_t seconds = (time_code >> 13) & 0x3F;
  uint32_t pictures = (time_code >> 7) & 0x3F;
  uint32_t ms = (hours * 3600 + minutes * 60 + seconds) * 1000;
  if (frame_rate_code != 0 && frame_rate_code < kVideoFrameRateCount) {
    ms += DoubleToUInt32(pictures * 1000.0 / VideoFrameRates[frame_rate_code]);
  }
  return ms;
}

bool IsValidSequenceHeader(const uint8_t* fields) {
  uint32_t f = LoadU32BE(fields);
  uint32_t g = LoadU32BE(fields + 4);
  uint32_t width = f >> 20;
  uint32_t height = (f >> 8) & 0xFFF;
  uint32_t aspect = (f >> 4) & 0xF;
  uint32_t rate = f & 0xF;
  return width != 0 && height != 0 && aspect != 0 && aspect <= kLastAspectCode && rate != 0 &&
         rate <= kLastFrameRateCode && (g & kMarkerBit) != 0;
}

bool FindMpegVideoSequence(const uint8_t* data, size_t size, MpegVideoSequence* sequence) {
  for (size_t at = FindCode(data, size, 0, kCodeSequenceHeader); at < size;
       at = FindCode(data, size, at + 1, kCodeSequenceHeader)) {
    const uint8_t* fields = data + at + kStartCodeSize;
    if (size - at - kStartCodeSize < kSequenceFieldsSize || !IsValidSequenceHeader(fields)) {
      continue;
    }
    // The intra matrix follows the flag in the last bit of the 8 bytes; the
    // non-intra flag is the bit after it: the last bit of the header, or
    // the last bit of the intra matrix when one is loaded.
    size_t end = at + kStartCodeSize + kSequenceFieldsSize;
    uint8_t flags = fields[kSequenceFieldsSize - 1];
    if (flags & kLoadIntraMatrix) {
      if (size - end < kMatrixSize) continue;
      end += kMatrixSize;
      flags = data[end - 1];
    }
    if (flags & kLoadNonIntraMatrix) {
      if (size - end < kMatrixSize) continue;
      end += kMatrixSize;
    }
    MpegVideoSequence found;
    uint32_t f = LoadU32BE(fields);
    found.width = f >> 20;
    found.height = (f >> 8) & 0xFFF;
    found.aspectCode = (f >> 4) & 0xF;
    found.frameRateCode = f & 0xF;
    found.bitRateField = LoadU32BE(fields + 4) >> 14;
    found.offset = at;
    // The sequence extension comes next, after any stuffing zeros: its
    // start code's 01 is the first byte after them that is not zero.
    size_t one = end;
    while (one < size && data[one] == 0) ++one;
    const bool adjacent =
        one - end >= 2 && size - one >= 2 && data[one] == 1 && data[one + 1] == kCodeExtension;
    const size_t next = one - 2;
    if (adjacent && size - next >= kStartCodeSize + kSequenceExtensionSize &&
        (data[next + kStartCodeSize] >> 4) == kSequenceExtensionId) {
      const uint8_t* ext = data + next + kStartCodeSize;
      found.mpeg2 = true;
      found.profileAndLevel = static_cast<uint8_t>((ext[0] << 4) | (ext[1] >> 4));
      // The extension adds the top two bits of each size.
      found.width |= ((ext[1] & 0x01) << 13) | ((ext[2] & 0x80) << 5);
      found.height |= (ext[2] & 0x60) << 7;
      end = next + kStartCodeSize + kSequenceExtensionSize;
    }
    found.end = end;
    *sequence = found;
    return true;
  }
  return false;
}

double MpegVideoFrameRate(uint32_t frameRateCode) {
  return frameRateCode < kVideoFrameRateCount ? VideoFrameRates[frameRateCode] : 0.0;
}

double MpegVideoAspect(const MpegVideoSequence& s) {
  if (s.mpeg2) {
    if (s.aspectCode >= 2 && s.aspectCode < kMpeg2DisplayAspectCount) {
      return Mpeg2DisplayAspect[s.aspectCode];
    }
    return s.height != 0 ? static_cast<double>(s.width) / s.height : 0.0;
  }
  if (s.aspectCode >= kMpeg1PelAspectCount || s.height == 0) return 0.0;
  double pel = Mpeg1PelAspect[s.aspectCode];
  return pel * s.width / s.height;
}

bool FindGopTimeCode(const uint8_t* data, size_t size, size_t from, uint32_t* timeCode,
                     size_t* offset) {
  size_t at = FindCode(data, size, from, kCodeGroupOfPictures);
  if (at >= size || size - at < kStartCodeSize + 4) return false;
  *timeCode = LoadU32BE(data + at + kStartCodeSize);
  *offset = at;
  return true;
}

}  // namespace klarvo
