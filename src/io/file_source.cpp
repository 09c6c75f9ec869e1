#include "io/file_source.h"

namespace klarvo {

uint64_t FileSource::GetSize() {
  uint64_t size = 0;
  return file_.GetSize(&size) ? size : 0;
}

int32_t FileSource::Read(void* buffer, uint32_t size, uint32_t* count) {
  // A system read may deliver less than asked before the end of the file;
  // keep reading until the request is met or the file ends.
  uint32_t total = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (total < size) {
    uint32_t got = 0;
    if (!file_.Read(bytes + total, size - total, &got) || got == 0) break;
    total += got;
  }
  *count = total;
  return total > 0 ? 1 : 0;
}

int32_t FileSource::Seek(int64_t distance, int32_t whence) {
  return file_.Seek(distance, whence) ? 1 : 0;
}

}  // namespace klarvo
