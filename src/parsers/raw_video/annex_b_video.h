// H.264 and H.265 video in Annex B byte streams (start codes before each
// NAL unit): the sequence parameter set found among the units, and what it
// tells of the picture, under the names and codec identifiers the library
// reports. Raw .264/.265 files and the H.264/H.265 streams of transport and
// program streams are read with it.
#ifndef KLARVO_PARSERS_RAW_VIDEO_ANNEX_B_VIDEO_H
#define KLARVO_PARSERS_RAW_VIDEO_ANNEX_B_VIDEO_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace klarvo {

enum class AnnexBCodec : uint8_t { kH264, kH265 };

struct AnnexBVideo {
  uint32_t width = 0;
  uint32_t height = 0;
  double frameRate = 0.0;  // from the VUI timing; 0 without it
  double aspect = 0.0;     // display aspect ratio
  std::u16string name;     // "H.264 High", "H.265 Main"
  std::u16string codecId;  // "avc1.64001F", "hvc1.1.6.L93.B0"
};

// The first valid sequence parameter set among the NAL units of data; when
// unitEnd is not null it receives the offset where that unit's bytes end.
bool ReadAnnexBVideo(AnnexBCodec codec, const uint8_t* data, size_t size, AnnexBVideo* video,
                     size_t* unitEnd = nullptr);

// Whether data starts a byte stream of codec: a start code (after at most
// the leading zero byte) whose NAL unit header is valid and of a type that
// can open a stream: an access unit delimiter, SEI, a parameter set or a
// slice.
bool StartsAnnexBStream(AnnexBCodec codec, const uint8_t* data, size_t size);

}  // namespace klarvo

#endif
