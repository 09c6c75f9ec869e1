// The position-tracking reader every parser reads through, with its integer
// helpers. Plain helpers never fail: a byte that cannot be read counts as 0
// and does not move the position. Exact helpers report whether every byte
// arrived. The reader never owns its source.
#ifndef KLARVO_IO_BYTE_READER_H
#define KLARVO_IO_BYTE_READER_H

#include <cstdint>

#include "io/byte_source.h"
#include "io/guid.h"

namespace klarvo {

class ByteReader final : public ByteSource {
 public:
  // The source is assumed to stand at offset 0.
  explicit ByteReader(ByteSource* source) : source_(source) {}

  uint64_t GetSize() override { return source_->GetSize(); }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override;
  int32_t Seek(int64_t distance, int32_t whence) override;

  uint64_t Tell() const { return position_; }
  int32_t Skip(int64_t distance) { return Seek(distance, kSeekCurrent); }

  // Plain helpers: one Read of one byte per byte.
  uint8_t ReadU8();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  uint64_t ReadU64LE();
  uint16_t ReadU16BE();
  uint32_t ReadU32BE();
  void ReadGuid(Guid* destination);
  // n code units, little-endian; no terminator is added; n <= 0 reads nothing.
  void ReadUtf16LE(char16_t* destination, int64_t n);

  // Exact helpers: nonzero when every byte arrived.
  // One Read of n (1, 2 or 4) bytes into destination, in file order.
  int32_t ReadExact(void* destination, uint32_t n);
  int32_t ReadU64LEExact(uint64_t* destination);
  int32_t ReadGuidExact(Guid* destination);
  // One Read of n bytes; the number delivered (0 when the Read failed).
  uint32_t ReadBytes(void* destination, uint32_t n);

 private:
  ByteSource* source_;
  uint64_t position_ = 0;
};

// Integers decoded from bytes already in memory.
inline uint16_t LoadU16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32LE(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace klarvo

#endif
