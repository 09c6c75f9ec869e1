// The pictures and group-of-pictures headers of a stretch of MPEG-1/2
// video, tallied as its bytes arrive in pieces of any size: the pictures
// in it, the last group's time code and the frames from it to the end, and
// the frames from the group of the first picture after the last time stamp.
// A start code cut by a piece boundary is found as in one buffer; nothing
// is kept per picture.
#ifndef KLARVO_PARSERS_MPEG_SYSTEM_PICTURE_TALLY_H
#define KLARVO_PARSERS_MPEG_SYSTEM_PICTURE_TALLY_H

#include <cstddef>
#include <cstdint>

namespace klarvo {

class PictureTally {
 public:
  // The next bytes of the stretch.
  void Add(const uint8_t* data, size_t size);
  // A time stamp for the bytes added next: the first picture that starts
  // at or after this point is the stamped one (a later stamp replaces it).
  void MarkStamp();

  uint32_t pictures() const { return pictures_; }
  // A picture starts at or after the last stamp: its temporal reference,
  // and the frames its whole group and the groups after it show (pictures
  // decoded before it may be shown after it).
  bool stampedPicture() const { return stamped_; }
  uint32_t stampedReference() const { return stamped_reference_; }
  uint32_t framesFromStampedGroup() const { return from_stamp_.Total(); }
  // The last group-of-pictures time code, and the frames of the pictures
  // from it to the end.
  bool gopSeen() const { return gop_seen_; }
  uint32_t lastGopCode() const { return last_gop_code_; }
  uint32_t framesFromLastGop() const { return gop_seen_ ? from_gop_.Total() : 0; }

 private:
  // The frames of a run of pictures: in each group, one more than the
  // highest temporal reference.
  struct Frames {
    uint32_t frames = 0;
    uint32_t highest = 0;
    bool open = false;
    // boundary: a group header lies between the previous picture and this.
    void Add(uint32_t reference, bool boundary);
    uint32_t Total() const { return open ? frames + highest + 1 : frames; }
  };
  // A start code at stretch offset at; code: its code byte and the 4 bytes
  // after it.
  void Code(uint64_t at, const uint8_t* code);

  // Start codes are read with the 4 bytes after them: the last bytes of the
  // stretch wait for the next piece.
  static constexpr size_t kCodeSpan = 8;
  static constexpr size_t kCarry = kCodeSpan - 1;
  uint8_t carry_[kCarry] = {};
  size_t carry_size_ = 0;
  uint64_t total_ = 0;  // bytes added so far

  uint32_t pictures_ = 0;
  bool gop_since_picture_ = false;
  bool gop_seen_ = false;
  uint32_t last_gop_code_ = 0;
  Frames from_gop_;
  bool stamp_pending_ = false;
  uint64_t stamp_at_ = 0;
  bool stamped_ = false;
  uint32_t stamped_reference_ = 0;
  Frames from_stamp_;
};

}  // namespace klarvo

#endif
