// The host source the fuzz targets open: the first input byte chooses how it
// behaves (the size it reports, short deliveries, refused seeks past the
// end), so host sources are fuzzed as well as the parsers.
#ifndef KLARVO_FUZZ_FUZZ_SOURCE_H
#define KLARVO_FUZZ_FUZZ_SOURCE_H

#include <cstdint>
#include <cstring>

#include "klarvo/klarvo.h"

namespace klarvo::fuzz {

class FuzzSource final : public ByteSource {
 public:
  FuzzSource(const uint8_t* data, size_t size, uint8_t mode)
      : data_(data), size_(size), mode_(mode) {}

  uint64_t GetSize() override {
    switch (mode_ & 3) {
      case 1: return size_ + 4096;  // claims more than it holds
      case 2: return size_ / 2;     // claims less
      default: return size_;
    }
  }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    *count = 0;
    if (position_ >= size_ || size == 0) return 0;
    uint64_t take = size_ - position_ < size ? size_ - position_ : size;
    // Bit 2: deliver at most 7 bytes per call, as a slow pipe would.
    if ((mode_ & 4) && take > 7) take = 7;
    std::memcpy(buffer, data_ + position_, take);
    position_ += take;
    *count = static_cast<uint32_t>(take);
    return 1;
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    if (whence < 0 || whence > 2) return 0;
    int64_t base = whence == 0   ? 0
                   : whence == 1 ? static_cast<int64_t>(position_)
                                 : static_cast<int64_t>(GetSize());
    if (distance < -base || distance > (INT64_MAX >> 1)) return 0;
    uint64_t target = static_cast<uint64_t>(base + distance);
    // Bit 3: refuse seeks past the end.
    if ((mode_ & 8) && target > size_) return 0;
    position_ = target;
    return 1;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint8_t mode_;
  uint64_t position_ = 0;
};

// Reads the record and every property, touching every byte handed out.
inline void ReadEverything(KvoHandle handle) {
  KvoFileInfo info;
  std::memset(&info, 0, sizeof info);
  KVO_GetFileInfo(handle, &info);
  volatile uint32_t sink = 0;
  for (int32_t id = 0; id <= 256; ++id) {
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (KVO_GetProperty(handle, id, &type, &data, &size) != KVO_S_OK) continue;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t n = type == KVO_TYPE_STRING ? uint64_t{size} * 2 + 2 : size;
    for (uint64_t i = 0; i < n; ++i) sink = sink + bytes[i];
  }
  (void)sink;
}

// Opens body under one hint and reads everything from the handle.
inline void OpenOnce(const uint8_t* body, size_t size, uint8_t mode, int32_t hint) {
  FuzzSource source(body, size, mode);
  KvoHandle handle = KVO_OpenStream(&source, hint);
  if (handle != nullptr) {
    ReadEverything(handle);
    KVO_Close(handle);
  }
}

}  // namespace klarvo::fuzz

#endif
