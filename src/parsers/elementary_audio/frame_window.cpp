#include "parsers/elementary_audio/frame_window.h"

#include <algorithm>

namespace klarvo {

const uint8_t* FrameWindow::PeekFresh(uint64_t offset, uint32_t n) {
  if (offset > end_ || n > end_ - offset || n > kBlockSize) return nullptr;
  // A block never larger than what remains before the end.
  auto want = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, end_ - offset));
  if (want > capacity_) {
    block_.reset(new uint8_t[want]);
    capacity_ = want;
  }
  start_ = offset;
  length_ = 0;
  if (!reader_->Seek(static_cast<int64_t>(offset), kSeekBegin)) {
    end_ = offset;
    return nullptr;
  }
  length_ = reader_->ReadBytes(block_.get(), want);
  if (length_ < want) end_ = offset + length_;
  return n <= length_ ? block_.get() : nullptr;
}

}  // namespace klarvo
