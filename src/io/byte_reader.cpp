#include "io/byte_reader.h"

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

uint8_t ByteReader::ReadU8FromSource() {
  uint8_t byte = 0;
  uint32_t got = 0;
  if (!ReadFromSource(&byte, 1, &got) || got != 1) return 0;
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

void ByteReader::ReadUtf16LE(char16_t* destination, int64_t n) {
  for (int64_t i = 0; i < n; ++i) destination[i] = ReadU16LE();
}

int32_t ByteReader::ReadExact(void* destination, uint32_t n) {
  uint32_t got = 0;
  return (Read(destination, n, &got) && got == n) ? 1 : 0;
}

int32_t ByteReader::ReadU64LEExact(uint64_t* destination) {
  uint8_t low[4];
  uint8_t high[4];
  if (!ReadExact(low, 4) || !ReadExact(high, 4)) return 0;
  *destination = LoadU32LE(low) | (static_cast<uint64_t>(LoadU32LE(high)) << 32);
  return 1;
}

int32_t ByteReader::ReadGuidExact(Guid* destination) {
  uint8_t bytes[8];
  if (!ReadExact(bytes, 4)) return 0;
  destination->data1 = LoadU32LE(bytes);
  if (!ReadExact(bytes, 2)) return 0;
  destination->data2 = LoadU16LE(bytes);
  if (!ReadExact(bytes, 2)) return 0;
  destination->data3 = LoadU16LE(bytes);
  uint32_t got = 0;
  if (!Read(destination->data4, 8, &got) || got != 8) return 0;
  return 1;
}

uint32_t ByteReader::ReadBytes(void* destination, uint32_t n) {
  uint32_t got = 0;
  if (!Read(destination, n, &got)) return 0;
  return got;
}

}  // namespace klarvo
