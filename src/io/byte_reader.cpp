#include "io/byte_reader.h"

#include <new>

namespace klarvo {

int32_t ByteReader::ReadFromSource(void* buffer, uint32_t size, uint32_t* count) {
  uint32_t delivered = 0;
  int32_t result = source_->Read(buffer, size, &delivered);
  // A host source could claim more than was asked for; never count past it.
  if (delivered > size) delivered = size;
  *count = delivered;
  if (result) position_ += delivered;
  return result;
}

int32_t ByteReader::Seek(int64_t distance, int32_t whence) {
  const bool bounded = extent_start_ != 0 || extent_end_ != kNoEnd;
  if (bounded) {
    // The target must lie inside the extent; computed without wrapping.
    uint64_t base;
    switch (whence) {
      case kSeekBegin: base = 0; break;
      case kSeekCurrent: base = position_; break;
      case kSeekEnd: base = source_->GetSize(); break;
      default: return SeekSource(distance, whence);
    }
    uint64_t target;
    if (distance < 0) {
      const uint64_t back = 0 - static_cast<uint64_t>(distance);
      if (back > base) return 0;
      target = base - back;
    } else {
      if (static_cast<uint64_t>(distance) > UINT64_MAX - base) return 0;
      target = base + static_cast<uint64_t>(distance);
    }
    if (!InExtent(target)) return 0;
  }
  // A step forward inside the window is what every one of the library's
  // sources does for it: the window moves, nothing else.
  const size_t held =
      windowed_ != nullptr ? static_cast<size_t>(windowed_->window_end_ - windowed_->window_) : 0;
  if (whence == kSeekCurrent && held > 0 && distance >= 0 &&
      static_cast<uint64_t>(distance) <= held) {
    Take(static_cast<size_t>(distance));
    return 1;
  }
  return SeekSource(distance, whence);
}

int32_t ByteReader::SeekSource(int64_t distance, int32_t whence) {
  int32_t result = source_->Seek(distance, whence);
  if (!result) return result;
  // Positions are tracked arithmetically; unsigned wrap-around keeps every
  // distance defined.
  switch (whence) {
    case kSeekBegin: position_ = static_cast<uint64_t>(distance); break;
    case kSeekCurrent: position_ += static_cast<uint64_t>(distance); break;
    case kSeekEnd: position_ = source_->GetSize() + static_cast<uint64_t>(distance); break;
    default: break;
  }
  return result;
}

uint64_t ByteReader::Remaining() {
  uint64_t end = source_->GetSize();
  if (extent_end_ < end) end = extent_end_;
  return position_ < end ? end - position_ : 0;
}

uint8_t ByteReader::ReadU8FromSource() {
  uint8_t byte = 0;
  uint32_t got = 0;
  if (!Read(&byte, 1, &got) || got != 1) return 0;
  return byte;
}

uint16_t ByteReader::ReadU16LEBytewise() {
  uint16_t b0 = ReadU8();
  uint16_t b1 = ReadU8();
  return static_cast<uint16_t>(b0 | (b1 << 8));
}

uint32_t ByteReader::ReadU32LEBytewise() {
  uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(ReadU8()) << shift;
  return value;
}

uint64_t ByteReader::ReadU64LE() {
  uint64_t low = ReadU32LE();
  uint64_t high = ReadU32LE();
  return low | (high << 32);
}

uint16_t ByteReader::ReadU16BEBytewise() {
  uint16_t b0 = ReadU8();
  uint16_t b1 = ReadU8();
  return static_cast<uint16_t>((b0 << 8) | b1);
}

uint32_t ByteReader::ReadU32BEBytewise() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | ReadU8();
  return value;
}

void ByteReader::ReadGuid(Guid* destination) {
  destination->data1 = ReadU32LE();
  destination->data2 = ReadU16LE();
  destination->data3 = ReadU16LE();
  for (uint8_t& byte : destination->data4) byte = ReadU8();
}

uint32_t ByteReader::ReadBytesFromSource(void* destination, uint32_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t total = 0;
  while (total < n) {
    uint32_t got = 0;
    if (!Read(out + total, n - total, &got) || got == 0) break;
    total += got;
  }
  return total;
}

bool ByteReader::ReadGuidExact(Guid* destination) {
  uint8_t bytes[16];
  if (!ReadExact(bytes, sizeof bytes)) return false;
  destination->data1 = LoadU32LE(bytes);
  destination->data2 = LoadU16LE(bytes + 4);
  destination->data3 = LoadU16LE(bytes + 6);
  std::memcpy(destination->data4, bytes + 8, sizeof destination->data4);
  return true;
}

std::unique_ptr<uint8_t[]> ByteReader::ReadBounded(uint32_t wanted, uint32_t* delivered) {
  *delivered = 0;
  const uint64_t remaining = Remaining();
  const uint32_t size = remaining < wanted ? static_cast<uint32_t>(remaining) : wanted;
  if (size == 0) return nullptr;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (!block) return nullptr;
  *delivered = ReadBytes(block.get(), size);
  if (*delivered == 0) return nullptr;
  return block;
}

bool ReaderExtent::SkipBackToEnd(uint64_t back) {
  if (back > static_cast<uint64_t>(INT64_MAX)) return false;
  return reader_->Seek(-static_cast<int64_t>(back), kSeekCurrent) != 0;
}

}  // namespace klarvo
