// The position-tracking reader every parser reads through, with its integer
// helpers. Plain helpers never fail: a byte that cannot be read counts as 0
// and does not move the position. Exact helpers report whether every byte
// arrived. The reader never owns its source.
#ifndef KLARVO_IO_BYTE_READER_H
#define KLARVO_IO_BYTE_READER_H

#include <cstdint>
#include <cstring>

#include "io/byte_source.h"
#include "io/guid.h"
#include "io/windowed_source.h"

namespace klarvo {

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

class ByteReader final : public ByteSource {
 public:
  // The source is assumed to stand at offset 0. The library's own sources
  // come in through the second form: the helpers then take the bytes their
  // window holds directly, which is exactly what one Read per byte would
  // deliver. Host sources get one Read per byte.
  explicit ByteReader(ByteSource* source) : source_(source) {}
  explicit ByteReader(WindowedSource* source) : source_(source), windowed_(source) {}

  uint64_t GetSize() override { return source_->GetSize(); }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    if (size > 0 && Held() >= size) {
      std::memcpy(buffer, Take(size), size);
      *count = size;
      return 1;
    }
    return ReadFromSource(buffer, size, count);
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    // A step forward inside the window is what every one of the library's
    // sources does for it: the window moves, nothing else.
    size_t held = Held();
    if (whence == kSeekCurrent && held > 0 && distance >= 0 &&
        static_cast<uint64_t>(distance) <= held) {
      Take(static_cast<size_t>(distance));
      return 1;
    }
    return SeekSource(distance, whence);
  }

  uint64_t Tell() const { return position_; }
  int32_t Skip(int64_t distance) { return Seek(distance, kSeekCurrent); }

  // Plain helpers: one Read of one byte per byte (or the same bytes taken
  // from the source's window).
  uint8_t ReadU8() { return Held() >= 1 ? *Take(1) : ReadU8FromSource(); }
  uint16_t ReadU16LE() { return Held() >= 2 ? LoadU16LE(Take(2)) : ReadU16LEBytewise(); }
  uint32_t ReadU32LE() { return Held() >= 4 ? LoadU32LE(Take(4)) : ReadU32LEBytewise(); }
  uint64_t ReadU64LE();
  uint16_t ReadU16BE() { return Held() >= 2 ? LoadU16BE(Take(2)) : ReadU16BEBytewise(); }
  uint32_t ReadU32BE() { return Held() >= 4 ? LoadU32BE(Take(4)) : ReadU32BEBytewise(); }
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
  // Bytes the source's window holds at the position; 0 for host sources.
  size_t Held() const {
    return windowed_ ? static_cast<size_t>(windowed_->window_end_ - windowed_->window_) : 0;
  }
  // Consumes n <= Held() bytes of the window, as a Read of n bytes would.
  const uint8_t* Take(size_t n) {
    const uint8_t* bytes = windowed_->window_;
    windowed_->window_ += n;
    position_ += n;
    return bytes;
  }
  int32_t ReadFromSource(void* buffer, uint32_t size, uint32_t* count);
  int32_t SeekSource(int64_t distance, int32_t whence);
  uint8_t ReadU8FromSource();
  uint16_t ReadU16LEBytewise();
  uint32_t ReadU32LEBytewise();
  uint16_t ReadU16BEBytewise();
  uint32_t ReadU32BEBytewise();

  ByteSource* source_;
  WindowedSource* windowed_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace klarvo

#endif
