// A byte source over a block in memory that it owns. Seeks stay within
// [0, size]; a position at the end is allowed, beyond it is not.
#ifndef KLARVO_IO_MEMORY_SOURCE_H
#define KLARVO_IO_MEMORY_SOURCE_H

#include <memory>

#include "io/byte_source.h"

namespace klarvo {

class MemorySource final : public ByteSource {
 public:
  MemorySource(std::unique_ptr<uint8_t[]> data, uint64_t size)
      : data_(std::move(data)), size_(size) {}

  uint64_t GetSize() override { return size_; }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override;
  int32_t Seek(int64_t distance, int32_t whence) override;

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

}  // namespace klarvo

#endif
