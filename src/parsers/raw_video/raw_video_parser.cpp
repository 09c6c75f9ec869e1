#include "parsers/raw_video/raw_video_parser.h"

#include <algorithm>
#include <memory>

#include "parsers/codecs/annex_b.h"

namespace klarvo {
namespace {

// The sequence parameter set must lie in the first 64 KiB.
constexpr uint32_t kSearchSize = 65536;
// StartsAnnexBStream looks at no more than these.
constexpr uint32_t kStartBytes = 8;
// The start of the search block looked at first.
constexpr uint32_t kFirstLook = 4096;

}  // namespace

RawVideoParser::Search RawVideoParser::FindVideo(const uint8_t* bytes, size_t size, bool whole,
                                                 AnnexBCodec* codec, AnnexBVideo* video) const {
  const AnnexBCodec order[2] = {
      subtype_ == KVO_SUBTYPE_ISO_H265 ? AnnexBCodec::kH265 : AnnexBCodec::kH264,
      subtype_ == KVO_SUBTYPE_ISO_H265 ? AnnexBCodec::kH264 : AnnexBCodec::kH265,
  };
  for (AnnexBCodec candidate : order) {
    if (!StartsAnnexBStream(candidate, bytes, size)) continue;
    size_t end = 0;
    // A parameter set counts when a start code after it shows its unit
    // whole: the units before it are then the block's too.
    if (ReadAnnexBVideo(candidate, bytes, size, video, &end) &&
        (whole || codecs::FindStartCode(bytes, size, end) < size)) {
      *codec = candidate;
      return Search::kFound;
    }
    if (!whole) return Search::kNeedMore;
  }
  return Search::kAbsent;
}

int32_t RawVideoParser::Parse() {
  // The first bytes tell whether a byte stream of either codec starts here
  // (a zero byte, a start code, a two-byte unit header): nothing more is
  // read when none does.
  uint8_t start[kStartBytes];
  const uint32_t got = reader_->ReadBytes(start, kStartBytes);
  if (!StartsAnnexBStream(AnnexBCodec::kH264, start, got) &&
      !StartsAnnexBStream(AnnexBCodec::kH265, start, got)) {
    return kFail;
  }
  // The parameter sets stand in the first few KiB of nearly every stream:
  // the whole search block is read only when those leave the answer open.
  if (!reader_->Seek(0, kSeekBegin)) return kFail;
  const auto block = static_cast<uint32_t>(std::min<uint64_t>(kSearchSize, reader_->Remaining()));
  const uint32_t asked = std::min(block, kFirstLook);
  uint8_t first[kFirstLook];
  const uint32_t looked = reader_->ReadBytes(first, asked);
  AnnexBCodec codec = AnnexBCodec::kH264;
  AnnexBVideo video;
  Search search = FindVideo(first, looked, asked == block || looked < asked, &codec, &video);
  if (search == Search::kNeedMore) {
    if (!reader_->Seek(0, kSeekBegin)) return kFail;
    uint32_t delivered = 0;
    std::unique_ptr<uint8_t[]> head = reader_->ReadBounded(kSearchSize, &delivered);
    if (!head) return kFail;
    search = FindVideo(head.get(), delivered, true, &codec, &video);
  }
  if (search != Search::kFound) return kFail;
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_ISO_MEDIA);
  store_->SetUInt32(prop::kContainerSubtype,
                    codec == AnnexBCodec::kH264 ? KVO_SUBTYPE_ISO_H264 : KVO_SUBTYPE_ISO_H265);
  store_->SetUInt16(prop::kPictureWidth, static_cast<uint16_t>(video.width));
  store_->SetUInt16(prop::kPictureHeight, static_cast<uint16_t>(video.height));
  if (video.frameRate > 0.0) store_->SetDouble(prop::kFrameRate, video.frameRate);
  if (video.aspect > 0.0) store_->SetDouble(prop::kAspectRatio, video.aspect);
  store_->SetString(prop::kVideoCodecName, video.name);
  store_->SetString(KVO_PROP_VIDEO_CODEC_ID, video.codecId);
  store_->SetInt32(prop::kHasVideo, 1);
  store_->SetInt32(prop::kHasAudio, 0);
  store_->SetInt32(prop::kSeekable, 1);
  store_->SetUInt32(KVO_PROP_VIDEO_STREAM_COUNT, 1);
  store_->SetUInt32(KVO_PROP_AUDIO_STREAM_COUNT, 0);
  store_->SetUInt32(KVO_PROP_SUBTITLE_STREAM_COUNT, 0);
  return kOk;
}

}  // namespace klarvo
