#include "io/buffered_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace klarvo {

bool BufferedSource::Refill() {
  uint32_t got = 0;
  if (!inner_->Read(buffer_.get(), capacity_, &got) || got == 0) return false;
  if (got > capacity_) got = capacity_;  // a host source that over-reports
  inner_position_ += got;
  fill_ = got;
  cursor_ = 0;
  return true;
}

int32_t BufferedSource::Read(void* destination, uint32_t size, uint32_t* count) {
  *count = 0;
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[capacity_ == 0 ? 1 : capacity_]);
    if (!buffer_) return 0;
  }
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t available = fill_ - cursor_;
  if (size <= available) {
    if (size > 0) std::memcpy(out, buffer_.get() + cursor_, size);
    cursor_ += size;
    *count = size;
    return size > 0 ? 1 : 0;
  }
  std::memcpy(out, buffer_.get() + cursor_, available);
  cursor_ = fill_;
  uint32_t total = available;
  uint32_t remaining = size - available;
  while (remaining > 0 && capacity_ > 0) {
    if (!Refill()) break;
    uint32_t take = std::min(remaining, fill_);
    std::memcpy(out + total, buffer_.get() + cursor_, take);
    cursor_ += take;
    total += take;
    remaining -= take;
  }
  *count = total;
  return total > 0 ? 1 : 0;
}

bool BufferedSource::InBuffer(int64_t target) const {
  return target >= 0 && static_cast<uint64_t>(target) >= BufferStart() &&
         static_cast<uint64_t>(target) <= inner_position_;
}

int32_t BufferedSource::Seek(int64_t distance, int32_t whence) {
  int64_t inner_distance = distance;
  switch (whence) {
    case kSeekBegin:
      if (InBuffer(distance)) {
        cursor_ = static_cast<uint32_t>(static_cast<uint64_t>(distance) - BufferStart());
        return 1;
      }
      break;
    case kSeekCurrent: {
      uint32_t ahead = fill_ - cursor_;
      if (distance >= 0 && static_cast<uint64_t>(distance) <= ahead) {
        cursor_ += static_cast<uint32_t>(distance);
        return 1;
      }
      if (distance < 0 && static_cast<uint64_t>(0) - static_cast<uint64_t>(distance) <= cursor_) {
        cursor_ -=
            static_cast<uint32_t>(static_cast<uint64_t>(0) - static_cast<uint64_t>(distance));
        return 1;
      }
      // The inner source stands `ahead` bytes past the logical position.
      if (distance < INT64_MIN + static_cast<int64_t>(ahead)) return 0;
      inner_distance = distance - static_cast<int64_t>(ahead);
      break;
    }
    case kSeekEnd: {
      uint64_t size = inner_->GetSize();
      uint64_t target = size + static_cast<uint64_t>(distance);
      bool valid =
          distance < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(distance) <= size : true;
      if (valid && target <= static_cast<uint64_t>(INT64_MAX) &&
          InBuffer(static_cast<int64_t>(target))) {
        cursor_ = static_cast<uint32_t>(target - BufferStart());
        return 1;
      }
      break;
    }
    default: break;
  }
  if (!inner_->Seek(inner_distance, whence)) return 0;
  switch (whence) {
    case kSeekBegin: inner_position_ = static_cast<uint64_t>(distance); break;
    case kSeekCurrent: inner_position_ += static_cast<uint64_t>(inner_distance); break;
    case kSeekEnd: inner_position_ = inner_->GetSize() + static_cast<uint64_t>(distance); break;
    default: break;
  }
  fill_ = 0;
  cursor_ = 0;
  return 1;
}

}  // namespace klarvo
