#include "io/file_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace klarvo {

bool FileSource::Open(const char16_t* path) {
  Close();
  return file_.Open(path);
}

void FileSource::Close() {
  file_.Close();
  window_ = window_end_ = nullptr;
  block_start_ = 0;
  fill_ = 0;
  position_ = 0;
  file_position_ = 0;
  size_ = kUnknown;
  filled_once_ = false;
}

uint64_t FileSource::Position() const {
  if (window_ == nullptr) return position_;
  return block_start_ + static_cast<uint64_t>(window_ - block_.get());
}

void FileSource::SetPosition(uint64_t position) {
  if (fill_ > 0 && position >= block_start_ && position - block_start_ <= fill_) {
    window_ = block_.get() + (position - block_start_);
    window_end_ = block_.get() + fill_;
  } else {
    window_ = window_end_ = nullptr;
    position_ = position;
  }
}

bool FileSource::KnownSize(uint64_t* size) {
  if (size_ == kUnknown) {
    uint64_t asked = 0;
    if (!file_.GetSize(&asked) || asked == kUnknown) return false;
    size_ = asked;
  }
  *size = size_;
  return true;
}

uint64_t FileSource::GetSize() {
  uint64_t size = 0;
  return KnownSize(&size) ? size : 0;
}

bool FileSource::SystemRead(uint64_t position, uint8_t* destination, uint32_t size, uint32_t* got) {
  *got = 0;
  if (file_position_ != position) {
    ++system_seeks_;
    if (!file_.Seek(static_cast<int64_t>(position), kSeekBegin)) {
      file_position_ = kUnknown;
      return false;
    }
    file_position_ = position;
  }
  ++system_reads_;
  if (!file_.Read(destination, size, got)) {
    file_position_ = kUnknown;
    return false;
  }
  file_position_ += *got;
  // Less than asked for is most often the end of the file: with the size
  // known, the read that would find nothing is not made.
  if (*got < size && size_ == kUnknown) {
    uint64_t ignored = 0;
    KnownSize(&ignored);
  }
  return true;
}

bool FileSource::Refill(uint64_t position) {
  if (!block_) {
    block_.reset(new (std::nothrow) uint8_t[block_size_]);
    if (!block_) return false;
  }
  uint32_t got = 0;
  bool ok = SystemRead(position, block_.get(), filled_once_ ? block_size_ : first_fill_, &got);
  filled_once_ = true;
  // A failed system read may have left anything in the block.
  if (!ok) fill_ = 0;
  if (!ok || got == 0) return false;
  block_start_ = position;
  fill_ = got;
  window_ = block_.get();
  window_end_ = block_.get() + got;
  return true;
}

void FileSource::KeepHead(uint64_t position, const uint8_t* bytes, uint32_t n) {
  if (!block_) {
    block_.reset(new (std::nothrow) uint8_t[block_size_]);
    if (!block_) return;
  }
  uint32_t keep = std::min(n, first_fill_);
  std::memcpy(block_.get(), bytes, keep);
  block_start_ = position;
  fill_ = keep;
  filled_once_ = true;
}

int32_t FileSource::Read(void* buffer, uint32_t size, uint32_t* count) {
  *count = 0;
  if (size == 0 || !file_.IsOpen()) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  if (window_ != nullptr) {
    total = std::min(size, static_cast<uint32_t>(window_end_ - window_));
    std::memcpy(out, window_, total);
    window_ += total;
    if (total == size) {
      *count = size;
      return 1;
    }
  }
  // The window is used up: the rest comes from the file, through a fresh
  // block for small requests and straight into the caller's buffer for
  // large ones (or when no block can be had).
  uint64_t position = Position();
  while (total < size && !PastKnownEnd(position)) {
    uint32_t remaining = size - total;
    uint32_t got = 0;
    bool direct = remaining >= block_size_;
    if (!direct && !Refill(position)) {
      if (block_) break;  // the end of the file, or an error
      direct = true;
    }
    if (direct) {
      if (!SystemRead(position, out + total, remaining, &got) || got == 0) break;
      // Parsers come back to the start of what they read in bulk (the
      // first frame of an audio block, the start of a scan window); a
      // first fill's worth of it stays in the block.
      KeepHead(position, out + total, got);
    } else {
      got = std::min(remaining, fill_);
      std::memcpy(out + total, block_.get(), got);
      window_ = block_.get() + got;
    }
    total += got;
    position += got;
  }
  SetPosition(position);
  *count = total;
  return total > 0 ? 1 : 0;
}

int32_t FileSource::Seek(int64_t distance, int32_t whence) {
  if (!file_.IsOpen()) return 0;
  uint64_t base;
  switch (whence) {
    case kSeekBegin: base = 0; break;
    case kSeekCurrent: base = Position(); break;
    case kSeekEnd:
      if (!KnownSize(&base)) return 0;
      break;
    default: return 0;
  }
  // The target must lie in [0, INT64_MAX], as for the system's own seek;
  // a failed seek leaves the position as it was.
  uint64_t target;
  if (distance < 0) {
    uint64_t back = 0 - static_cast<uint64_t>(distance);
    if (back > base) return 0;
    target = base - back;
  } else {
    if (base > static_cast<uint64_t>(INT64_MAX) ||
        static_cast<uint64_t>(distance) > static_cast<uint64_t>(INT64_MAX) - base) {
      return 0;
    }
    target = base + static_cast<uint64_t>(distance);
  }
  SetPosition(target);
  return 1;
}

}  // namespace klarvo
