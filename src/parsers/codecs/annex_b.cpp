#include "parsers/codecs/annex_b.h"

#include <cstring>

// Start codes are looked for sixteen bytes at a time where the processor
// always has the instructions for it (every x86-64 one).
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define KLARVO_START_CODE_SSE2 1
#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#else
#define KLARVO_START_CODE_SSE2 0
#endif

namespace klarvo::codecs {
namespace {

// H.264 NAL unit types with a fixed nal_ref_idc rule.
constexpr uint8_t kH264IdrSlice = 5;
constexpr uint8_t kH264Sei = 6;
constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
constexpr uint8_t kH264AccessUnitDelimiter = 9;
constexpr uint8_t kH264EndOfSequence = 10;
constexpr uint8_t kH264EndOfStream = 11;
constexpr uint8_t kH264FillerData = 12;

// H.265 NAL unit types whose temporal id must be 0.
constexpr uint8_t kH265FirstIrap = 16;
constexpr uint8_t kH265LastIrap = 23;
constexpr uint8_t kH265Vps = 32;
constexpr uint8_t kH265Sps = 33;
constexpr uint8_t kH265EndOfSequence = 36;
constexpr uint8_t kH265EndOfBitstream = 37;
constexpr uint8_t kH265MaxLayerId = 62;

#if KLARVO_START_CODE_SSE2
// The index of the lowest set bit of a non-zero mask.
inline unsigned LowestSetBit(uint32_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index = 0;
  _BitScanForward(&index, mask);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}
#endif

}  // namespace

size_t FindStartCode(const uint8_t* data, size_t size, size_t from) {
  if (data == nullptr || size < kStartCodeSize || from > size - kStartCodeSize) return size;
  // The 01 byte ends the code: the search looks for 01 bytes and at the two
  // bytes before each. i is where a code's 01 would stand.
  size_t i = from + 2;
#if KLARVO_START_CODE_SSE2
  // Sixteen bytes at a time: a mask of the 01 bytes among them.
  const __m128i ones = _mm_set1_epi8(1);
  for (; size - i >= 16; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ones)));
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + LowestSetBit(mask);
      if (data[at - 1] == 0 && data[at - 2] == 0) return at - 2;
    }
  }
#endif
  // The rest jumps from one 01 byte to the next with memchr (a run of them
  // is stepped through here).
  for (; i < size; ++i) {
    if (data[i] != 1) {
      const void* one = std::memchr(data + i, 1, size - i);
      if (one == nullptr) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
    }
    if (data[i - 1] == 0 && data[i - 2] == 0) return i - 2;
  }
  return size;
}

AnnexBReader::AnnexBReader(const uint8_t* data, size_t size)
    : data_(data), size_(data == nullptr ? 0 : size), next_(FindStartCode(data, size_, 0)) {}

bool AnnexBReader::Next(const uint8_t** nal, size_t* nalSize) {
  while (next_ < size_) {
    const size_t start = next_ + kStartCodeSize;
    next_ = FindStartCode(data_, size_, start);
    size_t end = next_;
    while (end > start && data_[end - 1] == 0) --end;
    if (end == start) continue;  // an empty unit between two start codes
    *nal = data_ + start;
    *nalSize = end - start;
    return true;
  }
  return false;
}

bool IsValidH264NalHeader(uint8_t header) {
  if ((header & 0x80) != 0) return false;
  const uint8_t type = H264NalType(header);
  const bool referenced = (header & 0x60) != 0;
  switch (type) {
    case 0: return false;  // unspecified
    case kH264IdrSlice:
    case kH264Sps:
    case kH264Pps: return referenced;
    case kH264Sei:
    case kH264AccessUnitDelimiter:
    case kH264EndOfSequence:
    case kH264EndOfStream:
    case kH264FillerData: return !referenced;
    default: return true;
  }
}

bool IsValidH265NalHeader(const uint8_t* header, size_t size) {
  if (header == nullptr || size < 2) return false;
  if ((header[0] & 0x80) != 0) return false;
  const uint8_t layerId = static_cast<uint8_t>(((header[0] & 0x01) << 5) | (header[1] >> 3));
  const uint8_t temporalIdPlus1 = header[1] & 0x07;
  if (layerId > kH265MaxLayerId || temporalIdPlus1 == 0) return false;
  const uint8_t type = H265NalType(header);
  const bool needsTemporalIdZero = (type >= kH265FirstIrap && type <= kH265LastIrap) ||
                                   type == kH265Vps || type == kH265Sps ||
                                   type == kH265EndOfSequence || type == kH265EndOfBitstream;
  return !needsTemporalIdZero || temporalIdPlus1 == 1;
}

}  // namespace klarvo::codecs
