// The sources the fuzz targets open. The first input byte chooses the road:
// bits 0-3 how a host source behaves (the size it reports, short
// deliveries, refused seeks past the end); bit 4 the library's own memory
// source instead, bit 5 its file source over the input written to an
// anonymous in-memory file, so every kind of source meets every parser.
#ifndef KLARVO_FUZZ_FUZZ_SOURCE_H
#define KLARVO_FUZZ_FUZZ_SOURCE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "api/parser_factory.h"
#include "io/byte_reader.h"
#include "io/file_source.h"
#include "io/memory_source.h"
#include "klarvo/klarvo.h"
#include "model/property_store.h"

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

// Reads the record and every property of a store the parsers filled.
inline void ReadEverything(const PropertyStore& store) {
  KvoFileInfo info;
  std::memset(&info, 0, sizeof info);
  store.GetFileInfo(&info);
  volatile uint32_t sink = 0;
  for (int32_t id = 0; id <= 256; ++id) {
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (store.GetProperty(id, &type, &data, &size) != KVO_S_OK) continue;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t n = type == KVO_TYPE_STRING ? uint64_t{size} * 2 + 2 : size;
    for (uint64_t i = 0; i < n; ++i) sink = sink + bytes[i];
  }
  (void)sink;
}

inline void ParseWith(ByteSource* source, int32_t hint) {
  ByteReader reader(source);
  std::unique_ptr<PropertyStore> store = ParseMedia(&reader, hint, 0);
  if (store) ReadEverything(*store);
}

// The file source over the input: an anonymous in-memory file, opened by
// its descriptor's path as any file is.
inline void ParseAsFile(const uint8_t* body, size_t size, int32_t hint) {
  int fd = ::memfd_create("klarvo-fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  size_t written = 0;
  while (written < size) {
    ssize_t n = ::write(fd, body + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (written == size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    std::u16string wide(path, path + std::strlen(path));
    FileSource file;
    if (file.Open(wide.c_str())) ParseWith(&file, hint);
  }
  ::close(fd);
}

// Opens body under one hint and reads everything from the handle.
inline void OpenOnce(const uint8_t* body, size_t size, uint8_t mode, int32_t hint) {
  if (mode & 0x20) {
    ParseAsFile(body, size, hint);
    return;
  }
  if (mode & 0x10) {
    MemorySource memory(body, size);
    ParseWith(&memory, hint);
    return;
  }
  FuzzSource source(body, size, mode);
  KvoHandle handle = KVO_OpenStream(&source, hint);
  if (handle != nullptr) {
    ReadEverything(handle);
    KVO_Close(handle);
  }
}

}  // namespace klarvo::fuzz

#endif
