// A byte source over an open file that counts what the library asks of it:
// bytes delivered, read calls and seeks. Handed to the library as a
// KvoStreamCallbacks table.
#ifndef KLARVO_TOOLS_KLARVO_COUNTING_SOURCE_H
#define KLARVO_TOOLS_KLARVO_COUNTING_SOURCE_H

#include <klarvo/klarvo.h>

#include <cstdint>

#include "host_file.h"

namespace klarvo::tool {

struct ReadCounts {
  uint64_t bytes = 0;  // bytes delivered to the library
  uint64_t reads = 0;  // read calls, whether or not they delivered anything
  uint64_t seeks = 0;  // seek calls
};

class CountingSource {
 public:
  // file stays owned by the caller.
  explicit CountingSource(HostFile* file) : file_(file), size_(file->size()) {}
  CountingSource(const CountingSource&) = delete;
  CountingSource& operator=(const CountingSource&) = delete;

  // The callback table; valid while this object lives.
  KvoStreamCallbacks Callbacks();
  const ReadCounts& counts() const { return counts_; }

 private:
  static uint64_t GetSize(void* context);
  static int32_t Read(void* context, void* buffer, uint32_t size, uint32_t* count);
  static int32_t Seek(void* context, int64_t distance, int32_t whence);

  HostFile* file_;
  uint64_t size_;
  uint64_t position_ = 0;
  ReadCounts counts_;
};

}  // namespace klarvo::tool

#endif  // KLARVO_TOOLS_KLARVO_COUNTING_SOURCE_H
