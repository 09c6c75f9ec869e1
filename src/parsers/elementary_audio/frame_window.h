// A window of the file for walking frames: the bytes at an offset, read a
// block at a time, so a walk over thousands of small frames costs one read
// per 64 KiB instead of one per frame. The window never reads past the end
// it was given nor holds more than one block.
#ifndef KLARVO_PARSERS_ELEMENTARY_AUDIO_FRAME_WINDOW_H
#define KLARVO_PARSERS_ELEMENTARY_AUDIO_FRAME_WINDOW_H

#include <algorithm>
#include <cstdint>
#include <memory>

#include "io/byte_reader.h"

namespace klarvo {

class FrameWindow {
 public:
  static constexpr uint32_t kBlockSize = 65536;

  // end is the offset the data ends at (the source's size, or less).
  FrameWindow(ByteReader* reader, uint64_t end) : reader_(reader), end_(end) {}

  // The n bytes at offset (n at most kBlockSize), or null when fewer than n
  // remain before the end. A read that delivers less than the source's size
  // promised moves the end to where the data stopped.
  const uint8_t* Peek(uint64_t offset, uint32_t n) {
    if (offset >= start_ && offset - start_ <= length_ && n <= length_ - (offset - start_) &&
        offset <= end_ && n <= end_ - offset) {
      return block_.get() + (offset - start_);
    }
    return PeekFresh(offset, n);
  }

  // The bytes from offset on that the window holds after a Peek of one byte
  // there (*held of them, at least 1); null as that Peek.
  const uint8_t* PeekHeld(uint64_t offset, uint64_t* held) {
    const uint8_t* p = Peek(offset, 1);
    *held = p == nullptr ? 0 : std::min<uint64_t>(start_ + length_, end_) - offset;
    return p;
  }

  uint64_t End() const { return end_; }
  // Moves the end back (to leave out a trailing tag); never forward.
  void Limit(uint64_t end) {
    if (end < end_) end_ = end;
  }

 private:
  // Peek when the block does not hold the bytes: a block read at offset.
  const uint8_t* PeekFresh(uint64_t offset, uint32_t n);

  ByteReader* reader_;
  uint64_t end_;
  std::unique_ptr<uint8_t[]> block_;
  uint32_t capacity_ = 0;
  uint64_t start_ = 0;
  uint32_t length_ = 0;
};

}  // namespace klarvo

#endif
