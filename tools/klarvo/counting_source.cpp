#include "counting_source.h"

#include <limits>

namespace klarvo::tool {

KvoStreamCallbacks CountingSource::Callbacks() {
  KvoStreamCallbacks callbacks{};
  callbacks.context = this;
  callbacks.getSize = &CountingSource::GetSize;
  callbacks.read = &CountingSource::Read;
  callbacks.seek = &CountingSource::Seek;
  return callbacks;
}

uint64_t CountingSource::GetSize(void* context) {
  return static_cast<CountingSource*>(context)->size_;
}

int32_t CountingSource::Read(void* context, void* buffer, uint32_t size, uint32_t* count) {
  auto* self = static_cast<CountingSource*>(context);
  ++self->counts_.reads;
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || count == nullptr || size == 0) return 0;
  // Positions past the end are allowed; reads there deliver nothing.
  uint32_t delivered = 0;
  if (self->position_ < self->size_) {
    delivered = static_cast<uint32_t>(self->file_->ReadAt(self->position_, buffer, size));
  }
  self->position_ += delivered;
  self->counts_.bytes += delivered;
  *count = delivered;
  return delivered > 0 ? 1 : 0;
}

int32_t CountingSource::Seek(void* context, int64_t distance, int32_t whence) {
  auto* self = static_cast<CountingSource*>(context);
  ++self->counts_.seeks;
  uint64_t base = 0;
  switch (whence) {
    case KVO_SEEK_BEGIN: base = 0; break;
    case KVO_SEEK_CURRENT: base = self->position_; break;
    case KVO_SEEK_END: base = self->size_; break;
    default: return 0;
  }
  // Positions before the start fail; positions past the end are allowed.
  if (distance < 0) {
    uint64_t back = static_cast<uint64_t>(-(distance + 1)) + 1;
    if (back > base) return 0;
    self->position_ = base - back;
  } else {
    uint64_t forward = static_cast<uint64_t>(distance);
    if (forward > std::numeric_limits<uint64_t>::max() - base) return 0;
    self->position_ = base + forward;
  }
  return 1;
}

}  // namespace klarvo::tool
