#include "io/memory_source.h"

#include <cstring>

namespace klarvo {

int32_t MemorySource::Read(void* buffer, uint32_t size, uint32_t* count) {
  uint64_t remaining = static_cast<uint64_t>(window_end_ - window_);
  uint32_t take = remaining >= size ? size : static_cast<uint32_t>(remaining);
  if (take == 0) {
    *count = 0;
    return 0;
  }
  std::memcpy(buffer, window_, take);
  window_ += take;
  *count = take;
  return 1;
}

int32_t MemorySource::Seek(int64_t distance, int32_t whence) {
  uint64_t base;
  switch (whence) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = Position(); break;
    case kSeekEnd: base = size_; break;
    default: return 1;
  }
  // The target base + distance must lie in [0, size]; test without overflow.
  if (distance < 0) {
    uint64_t back = 0 - static_cast<uint64_t>(distance);
    if (back > base) return 0;
    SetPosition(base - back);
  } else {
    if (static_cast<uint64_t>(distance) > size_ - base) return 0;
    SetPosition(base + static_cast<uint64_t>(distance));
  }
  return 1;
}

}  // namespace klarvo
