// The position-tracking reader every parser reads through, with its integer
// helpers. The reader never owns its source, and it is not a source itself.
//
// Short reads are told by results, in one style throughout the library:
// every Read...Exact helper, ReadExact and Seek/Skip return whether the whole
// request was met (bool for the exact helpers). The plain helpers (ReadU8 to
// ReadGuid) return a value and report nothing: a byte that cannot be read
// counts as 0 and does not move the position. An exact helper that fails
// leaves its destination as it was and has still consumed whatever arrived.
//
// Reads and seeks stay inside the current extent: the whole source, or the
// child extent a ReaderExtent opens for a part of it. A read delivers at most
// what the extent still holds, and a seek to a place outside the extent is
// refused, the position unchanged. Positions stay absolute (counted from the
// start of the source) inside an extent.
#ifndef KLARVO_IO_BYTE_READER_H
#define KLARVO_IO_BYTE_READER_H

#include <cstdint>
#include <cstring>
#include <memory>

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
inline uint64_t LoadU64BE(const uint8_t* p) {
  return (static_cast<uint64_t>(LoadU32BE(p)) << 32) | LoadU32BE(p + 4);
}
inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32LE(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64LE(const uint8_t* p) {
  return LoadU32LE(p) | (static_cast<uint64_t>(LoadU32LE(p + 4)) << 32);
}

class ByteReader final {
 public:
  // The source is assumed to stand at offset 0. The library's own sources
  // come in through the second form: the helpers then take the bytes their
  // window holds directly, which is exactly what one Read per byte would
  // deliver. Host sources get one Read per byte.
  explicit ByteReader(ByteSource* source) : source_(source) {}
  explicit ByteReader(WindowedSource* source) : source_(source), windowed_(source) {}
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The size of the whole source, whatever the extent.
  uint64_t GetSize() { return source_->GetSize(); }
  // Up to size bytes, cut to the extent: nonzero when at least one arrived,
  // as the source's own Read.
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) {
    const uint32_t allowed = Allowed(size);
    if (allowed > 0 && Held() >= allowed) {
      std::memcpy(buffer, Take(allowed), allowed);
      *count = allowed;
      return 1;
    }
    if (allowed == 0 && size > 0) {
      *count = 0;
      return 0;
    }
    return ReadFromSource(buffer, allowed, count);
  }
  // whence is kSeekBegin, kSeekCurrent or kSeekEnd (from the source's end).
  // A target outside the extent is refused.
  int32_t Seek(int64_t distance, int32_t whence);

  uint64_t Tell() const { return position_; }
  int32_t Skip(int64_t distance) {
    // A step forward inside the cached bytes (which the extent already
    // cuts) only moves the window.
    if (distance > 0 && static_cast<uint64_t>(distance) <= Held()) {
      Take(static_cast<size_t>(distance));
      return 1;
    }
    return Seek(distance, kSeekCurrent);
  }
  // The next n bytes where the source's cache holds them all inside the
  // extent, for a parser to look at in place (Skip then moves past what it
  // used); null otherwise, and always for host sources, so a caller falls
  // back to a read.
  const uint8_t* Peek(size_t n) const {
    return windowed_ != nullptr && n <= Held() ? windowed_->window_ : nullptr;
  }
  // Peek and Skip in one: the next n cached bytes, the reader moved past
  // them; null, the reader unmoved, where Peek would give null.
  const uint8_t* ReadInPlace(size_t n) {
    if (windowed_ == nullptr || n > Held()) return nullptr;
    return Take(n);
  }
  // What the extent (or the source) still holds from the position: 0 at or
  // past its end.
  uint64_t Remaining();

  // Plain helpers: one Read of one byte per byte (or the same bytes taken
  // from the source's window).
  uint8_t ReadU8() { return Held() >= 1 ? *Take(1) : ReadU8FromSource(); }
  uint16_t ReadU16LE() { return Held() >= 2 ? LoadU16LE(Take(2)) : ReadU16LEBytewise(); }
  uint32_t ReadU32LE() { return Held() >= 4 ? LoadU32LE(Take(4)) : ReadU32LEBytewise(); }
  uint64_t ReadU64LE();
  uint16_t ReadU16BE() { return Held() >= 2 ? LoadU16BE(Take(2)) : ReadU16BEBytewise(); }
  uint32_t ReadU32BE() { return Held() >= 4 ? LoadU32BE(Take(4)) : ReadU32BEBytewise(); }
  void ReadGuid(Guid* destination);

  // Reads up to n bytes, asking the source again while it delivers part of
  // what was asked (a host source may hand out little at a time); the number
  // delivered, 0 when nothing arrived.
  uint32_t ReadBytes(void* destination, uint32_t n) {
    if (n > 0 && n <= Held()) {
      std::memcpy(destination, Take(n), n);
      return n;
    }
    return ReadBytesFromSource(destination, n);
  }
  // Exact reads: true when all n bytes arrived.
  bool ReadExact(void* destination, uint32_t n) { return ReadBytes(destination, n) == n; }
  bool ReadU8Exact(uint8_t* destination) { return ReadExact(destination, 1); }
  bool ReadU16LEExact(uint16_t* destination) { return ReadExactAs(destination, LoadU16LE); }
  bool ReadU32LEExact(uint32_t* destination) { return ReadExactAs(destination, LoadU32LE); }
  bool ReadU64LEExact(uint64_t* destination) { return ReadExactAs(destination, LoadU64LE); }
  bool ReadU16BEExact(uint16_t* destination) { return ReadExactAs(destination, LoadU16BE); }
  bool ReadU32BEExact(uint32_t* destination) { return ReadExactAs(destination, LoadU32BE); }
  bool ReadU64BEExact(uint64_t* destination) { return ReadExactAs(destination, LoadU64BE); }
  bool ReadGuidExact(Guid* destination);

  // A read bounded by what remains: a block of min(wanted, Remaining())
  // bytes, filled as far as the source delivers. Null, with *delivered 0,
  // when nothing could be allocated or delivered. A size field can thus
  // never make the block larger than the data behind it.
  std::unique_ptr<uint8_t[]> ReadBounded(uint32_t wanted, uint32_t* delivered);

 private:
  friend class ReaderExtent;
  static constexpr uint64_t kNoEnd = UINT64_MAX;

  // The part of a request of size bytes that the extent allows.
  uint32_t Allowed(uint32_t size) const {
    if (extent_end_ == kNoEnd) return size;
    if (position_ >= extent_end_) return 0;
    const uint64_t left = extent_end_ - position_;
    return left < size ? static_cast<uint32_t>(left) : size;
  }
  // Bytes the source's window holds at the position, cut to the extent; 0
  // for host sources.
  size_t Held() const {
    if (windowed_ == nullptr) return 0;
    const auto held = static_cast<size_t>(windowed_->window_end_ - windowed_->window_);
    if (extent_end_ == kNoEnd) return held;
    if (position_ >= extent_end_) return 0;
    const uint64_t left = extent_end_ - position_;
    return left < held ? static_cast<size_t>(left) : held;
  }
  // Consumes n <= Held() bytes of the window, as a Read of n bytes would.
  const uint8_t* Take(size_t n) {
    const uint8_t* bytes = windowed_->window_;
    windowed_->window_ += n;
    position_ += n;
    return bytes;
  }
  // Whether a seek may land at target (already known not to wrap).
  bool InExtent(uint64_t target) const { return target >= extent_start_ && target <= extent_end_; }
  int32_t ReadFromSource(void* buffer, uint32_t size, uint32_t* count);
  uint32_t ReadBytesFromSource(void* destination, uint32_t n);
  // Reads sizeof(T) bytes and decodes them with load; the destination is
  // left as it was when they do not all arrive.
  template <typename T>
  bool ReadExactAs(T* destination, T (*load)(const uint8_t*)) {
    uint8_t bytes[sizeof(T)];
    if (!ReadExact(bytes, sizeof bytes)) return false;
    *destination = load(bytes);
    return true;
  }
  int32_t SeekSource(int64_t distance, int32_t whence);
  uint8_t ReadU8FromSource();
  uint16_t ReadU16LEBytewise();
  uint32_t ReadU32LEBytewise();
  uint16_t ReadU16BEBytewise();
  uint32_t ReadU32BEBytewise();

  ByteSource* source_;
  WindowedSource* windowed_ = nullptr;
  uint64_t position_ = 0;
  uint64_t extent_start_ = 0;
  uint64_t extent_end_ = kNoEnd;
};

// A child extent: while it lives, the reader reads and seeks only inside the
// next length bytes from its position, cut to the extent around it (so a
// child can never reach past its parent). Destruction restores the extent
// around it and leaves the reader where it stands; SkipToEnd moves it to the
// child's end first.
class ReaderExtent {
 public:
  ReaderExtent(ByteReader* reader, uint64_t length)
      : reader_(reader), outer_start_(reader->extent_start_), outer_end_(reader->extent_end_) {
    // A reader standing outside its extent (a seek the source allowed past
    // the end) opens an empty child at the extent's end.
    uint64_t start = reader->position_;
    if (start > outer_end_) start = outer_end_;
    if (start < outer_start_) start = outer_start_;
    uint64_t end = outer_end_;
    if (length <= outer_end_ - start) {
      end = start + length;
    } else {
      whole_ = false;
    }
    reader->extent_start_ = start;
    reader->extent_end_ = end;
  }
  ~ReaderExtent() {
    reader_->extent_start_ = outer_start_;
    reader_->extent_end_ = outer_end_;
  }
  ReaderExtent(const ReaderExtent&) = delete;
  ReaderExtent& operator=(const ReaderExtent&) = delete;

  uint64_t Start() const { return reader_->extent_start_; }
  uint64_t End() const { return reader_->extent_end_; }
  // False when the enclosing extent cut the length short.
  bool Whole() const { return whole_; }
  // Moves the reader to the extent's end, back or forth; the seek's result.
  bool SkipToEnd() {
    const uint64_t end = reader_->extent_end_;
    const uint64_t position = reader_->position_;
    if (position == end) return true;
    // Both lie in [0, UINT64_MAX); the difference as a signed distance.
    if (end > position) {
      const uint64_t ahead = end - position;
      if (ahead > static_cast<uint64_t>(INT64_MAX)) return false;
      return reader_->Skip(static_cast<int64_t>(ahead)) != 0;
    }
    return SkipBackToEnd(position - end);
  }

 private:
  bool SkipBackToEnd(uint64_t back);

  ByteReader* reader_;
  uint64_t outer_start_;
  uint64_t outer_end_;
  bool whole_ = true;
};

}  // namespace klarvo

#endif
