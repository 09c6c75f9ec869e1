#include "api/executable_probe.h"

#include <cstdint>

namespace klarvo {
namespace {

constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0" read little-endian
constexpr int kDosHeaderSize = 64;
constexpr int kPeOffsetField = 60;

bool LooksLikePe(ByteReader* reader) {
  if (!reader->Seek(0, kSeekBegin)) return false;
  uint8_t header[kDosHeaderSize] = {};
  uint32_t got = 0;
  if (!reader->Read(header, kDosHeaderSize, &got) || got != kDosHeaderSize) return false;
  if (header[0] != 'M' || header[1] != 'Z') return false;
  auto offset = static_cast<int32_t>(LoadU32LE(header + kPeOffsetField));
  if (!reader->Seek(offset, kSeekBegin)) return false;
  return reader->ReadU32LE() == kPeSignature;
}

}  // namespace

bool IsPeExecutable(ByteReader* reader) {
  uint64_t position = reader->Tell();
  bool answer = LooksLikePe(reader);
  reader->Seek(static_cast<int64_t>(position), kSeekBegin);
  return answer;
}

}  // namespace klarvo
