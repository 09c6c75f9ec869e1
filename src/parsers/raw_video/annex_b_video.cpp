#include "parsers/raw_video/annex_b_video.h"

#include <algorithm>

#include "model/fourcc.h"
#include "parsers/codecs/annex_b.h"
#include "parsers/codecs/codec_ids.h"
#include "parsers/codecs/h264_sps.h"
#include "parsers/codecs/h265_sps.h"

namespace klarvo {
namespace {

// H.264 NAL unit types that may open a stream.
constexpr uint8_t kH264NonIdrSlice = 1;
constexpr uint8_t kH264IdrSlice = 5;
constexpr uint8_t kH264Sei = 6;
constexpr uint8_t kH264Pps = 8;
constexpr uint8_t kH264Delimiter = 9;
// H.265: slices of every picture type, then the parameter sets, the
// delimiter and prefix SEI.
constexpr uint8_t kH265LastSlice = 21;
constexpr uint8_t kH265Delimiter = 35;
constexpr uint8_t kH265PrefixSei = 39;
// A stream starts with a zero byte and 00 00 01 at most.
constexpr size_t kLeadingZeros = 1;

// The display aspect ratio from a sample aspect ratio; square samples
// when the stream gives none.
double DisplayAspect(uint32_t width, uint32_t height, bool has_ratio, uint32_t sar_width,
                     uint32_t sar_height) {
  if (height == 0) return 0.0;
  if (!has_ratio || sar_width == 0 || sar_height == 0) return static_cast<double>(width) / height;
  return static_cast<double>(width) * sar_width / (static_cast<double>(height) * sar_height);
}

bool FromH264Sps(const uint8_t* nal, size_t size, AnnexBVideo* video) {
  codecs::H264Sps sps;
  if (!codecs::ReadH264Sps(nal, size, &sps) || sps.width == 0 || sps.height == 0) return false;
  video->width = sps.width;
  video->height = sps.height;
  video->frameRate = sps.hasTiming ? sps.frameRate : 0.0;
  video->aspect =
      DisplayAspect(sps.width, sps.height, sps.hasAspectRatio, sps.sarWidth, sps.sarHeight);
  const char16_t* profile = codecs::H264ProfileName(sps.profileIdc);
  video->name = profile != nullptr ? profile : u"H.264";
  codecs::CodecId id;
  if (codecs::AvcCodecId(Fourcc("avc1"), sps.profileIdc, sps.constraintFlags, sps.levelIdc, &id)) {
    video->codecId.assign(id.text, id.length);
  } else {
    video->codecId = u"avc1";
  }
  return true;
}

bool FromH265Sps(const uint8_t* nal, size_t size, AnnexBVideo* video) {
  codecs::H265Sps sps;
  if (!codecs::ReadH265Sps(nal, size, &sps) || sps.width == 0 || sps.height == 0) return false;
  video->width = sps.width;
  video->height = sps.height;
  video->frameRate = sps.hasTiming ? sps.frameRate : 0.0;
  video->aspect =
      DisplayAspect(sps.width, sps.height, sps.hasAspectRatio, sps.sarWidth, sps.sarHeight);
  const char16_t* profile = codecs::H265ProfileName(sps.ptl);
  video->name = profile != nullptr ? profile : u"H.265";
  codecs::CodecId id;
  if (codecs::HevcCodecId(Fourcc("hvc1"), sps.ptl, &id)) {
    video->codecId.assign(id.text, id.length);
  } else {
    video->codecId = u"hvc1";
  }
  return true;
}

bool OpensH264Stream(uint8_t header) {
  if (!codecs::IsValidH264NalHeader(header)) return false;
  uint8_t type = codecs::H264NalType(header);
  return type == kH264NonIdrSlice || type == kH264IdrSlice || type == kH264Sei ||
         type == codecs::kH264NalSps || type == kH264Pps || type == kH264Delimiter;
}

bool OpensH265Stream(const uint8_t* header, size_t size) {
  if (!codecs::IsValidH265NalHeader(header, size)) return false;
  uint8_t type = codecs::H265NalType(header);
  return type <= kH265LastSlice || type == codecs::kH265NalVps || type == codecs::kH265NalSps ||
         type == codecs::kH265NalPps || type == kH265Delimiter || type == kH265PrefixSei;
}

}  // namespace

bool ReadAnnexBVideo(AnnexBCodec codec, const uint8_t* data, size_t size, AnnexBVideo* video,
                     size_t* unitEnd) {
  codecs::AnnexBReader units(data, size);
  const uint8_t* nal = nullptr;
  size_t nal_size = 0;
  while (units.Next(&nal, &nal_size)) {
    AnnexBVideo read;
    if (codec == AnnexBCodec::kH264) {
      if (codecs::H264NalType(nal[0]) != codecs::kH264NalSps ||
          !FromH264Sps(nal, nal_size, &read)) {
        continue;
      }
    } else {
      if (nal_size < 2 || codecs::H265NalType(nal) != codecs::kH265NalSps ||
          !FromH265Sps(nal, nal_size, &read)) {
        continue;
      }
    }
    *video = read;
    if (unitEnd != nullptr) *unitEnd = static_cast<size_t>(nal + nal_size - data);
    return true;
  }
  return false;
}

bool StartsAnnexBStream(AnnexBCodec codec, const uint8_t* data, size_t size) {
  // Only a start code right at the start (after one zero byte at most)
  // counts.
  size_t start =
      codecs::FindStartCode(data, std::min(size, kLeadingZeros + codecs::kStartCodeSize), 0);
  if (start >= size || start > kLeadingZeros) return false;
  for (size_t i = 0; i < start; ++i) {
    if (data[i] != 0) return false;
  }
  const uint8_t* header = data + start + codecs::kStartCodeSize;
  size_t left = size - start - codecs::kStartCodeSize;
  if (left == 0) return false;
  return codec == AnnexBCodec::kH264 ? OpensH264Stream(header[0]) : OpensH265Stream(header, left);
}

}  // namespace klarvo
