#include "parsers/mpeg_system/picture_tally.h"

#include <algorithm>
#include <cstring>

#include "io/byte_reader.h"
#include "parsers/codecs/annex_b.h"
#include "parsers/mpeg_system/mpeg_system_tables.h"

namespace klarvo {
namespace {

constexpr uint8_t kCodePicture = 0x00;

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

void PictureTally::Frames::Add(uint32_t reference, bool boundary) {
  if (boundary && open) {
    frames += highest + 1;
    highest = 0;
  }
  highest = std::max(highest, reference);
  open = true;
}

void PictureTally::MarkStamp() {
  stamp_pending_ = true;
  stamp_at_ = total_;
  stamped_ = false;
}

void PictureTally::Code(uint64_t at, const uint8_t* code) {
  if (code[0] == kCodeGroupOfPictures) {
    gop_seen_ = true;
    gop_since_picture_ = true;
    last_gop_code_ = LoadU32BE(code + 1);
    from_gop_ = Frames{};
    return;
  }
  if (code[0] != kCodePicture) return;
  // The temporal reference: the picture's place in display order within
  // its group, 10 bits.
  uint32_t reference = (static_cast<uint32_t>(code[1]) << 2) | (code[2] >> 6);
  bool boundary = gop_since_picture_;
  gop_since_picture_ = false;
  ++pictures_;
  from_gop_.Add(reference, boundary);
  if (stamp_pending_ && at >= stamp_at_) {
    stamp_pending_ = false;
    stamped_ = true;
    stamped_reference_ = reference;
    // The stamped picture's group runs from the first picture after the
    // group header before it; without one, from the picture itself.
    if (gop_seen_) {
      from_stamp_ = from_gop_;
    } else {
      from_stamp_ = Frames{};
      from_stamp_.Add(reference, false);
    }
  } else if (stamped_) {
    from_stamp_.Add(reference, boundary);
  }
}

void PictureTally::Add(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // The codes that start in the carried bytes, read with the first bytes of
  // this piece.
  uint8_t seam[2 * kCarry];
  size_t take = std::min(size, kCarry);
  std::memcpy(seam, carry_, carry_size_);
  std::memcpy(seam + carry_size_, data, take);
  size_t seam_size = carry_size_ + take;
  uint64_t seam_start = total_ - carry_size_;
  for (size_t i = 0; i < carry_size_ && seam_size - i >= kCodeSpan; ++i) {
    if (IsStartCode(seam + i)) Code(seam_start + i, seam + i + 3);
  }
  for (size_t at = codecs::FindStartCode(data, size, 0); at < size && size - at >= kCodeSpan;
       at = codecs::FindStartCode(data, size, at + 1)) {
    Code(total_ + at, data + at + 3);
  }
  // The last bytes of the stretch, whose codes are read with the next piece.
  if (size >= kCarry) {
    std::memcpy(carry_, data + size - kCarry, kCarry);
    carry_size_ = kCarry;
  } else {
    size_t keep = std::min(seam_size, kCarry);
    std::memmove(carry_, seam + seam_size - keep, keep);
    carry_size_ = keep;
  }
  total_ += size;
}

}  // namespace klarvo
