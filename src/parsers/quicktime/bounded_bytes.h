// The bytes of a small box or tag value, read as ByteReader::ReadBounded
// reads them: at most what the extent still holds, filled as far as the
// source delivers. Up to kInline bytes live in the object itself, so the
// decoder configurations and tag texts of a movie, a few dozen bytes each,
// cost no allocation; a larger value gets a block of its own.
#ifndef KLARVO_PARSERS_QUICKTIME_BOUNDED_BYTES_H
#define KLARVO_PARSERS_QUICKTIME_BOUNDED_BYTES_H

#include <cstdint>
#include <memory>
#include <new>

#include "io/byte_reader.h"

namespace klarvo {

template <uint32_t kInline>
class BoundedBytes {
 public:
  BoundedBytes() = default;
  BoundedBytes(const BoundedBytes&) = delete;
  BoundedBytes& operator=(const BoundedBytes&) = delete;

  // Reads min(wanted, reader->Remaining()) bytes. False, holding nothing,
  // when that is 0, when no block could be had, or when nothing arrived.
  bool Read(ByteReader* reader, uint32_t wanted) {
    data_ = nullptr;
    size_ = 0;
    const uint64_t remaining = reader->Remaining();
    const uint32_t size = remaining < wanted ? static_cast<uint32_t>(remaining) : wanted;
    if (size == 0) return false;
    uint8_t* block = inline_;
    if (size > kInline) {
      heap_.reset(new (std::nothrow) uint8_t[size]);
      if (!heap_) return false;
      block = heap_.get();
    }
    const uint32_t delivered = reader->ReadBytes(block, size);
    if (delivered == 0) return false;
    data_ = block;
    size_ = delivered;
    return true;
  }

  // Null, and size 0, until a read delivered.
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t inline_[kInline];
  std::unique_ptr<uint8_t[]> heap_;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace klarvo

#endif
