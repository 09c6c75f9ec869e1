// A byte source over a file opened by path, with a block cache: one system
// read fills a block, and the reads and seeks that stay inside it cost no
// system call. Reads of a block or more go straight to the file. The file is
// taken not to change while it is open (its size is asked for once).
#ifndef KLARVO_IO_FILE_SOURCE_H
#define KLARVO_IO_FILE_SOURCE_H

#include <memory>

#include "io/windowed_source.h"
#include "platform/file.h"

namespace klarvo {

class FileSource final : public WindowedSource {
 public:
  // Headers of the header-only families fit in one block; larger reads (the
  // MPEG audio block, the MPEG system read-ahead) bypass it.
  static constexpr uint32_t kDefaultBlockSize = 16384;

  explicit FileSource(uint32_t block_size = kDefaultBlockSize)
      : block_size_(block_size == 0 ? 1 : block_size) {}
  ~FileSource() override { Close(); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Open(const char16_t* path);
  void Close();

  uint64_t GetSize() override;
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override;
  int32_t Seek(int64_t distance, int32_t whence) override;

  // System calls made so far, for tests and benchmarks.
  uint64_t system_reads() const { return system_reads_; }
  uint64_t system_seeks() const { return system_seeks_; }

 private:
  static constexpr uint64_t kUnknown = UINT64_MAX;

  uint64_t Position() const;
  void SetPosition(uint64_t position);
  bool KnownSize(uint64_t* size);
  bool PastKnownEnd(uint64_t position) const { return size_ != kUnknown && position >= size_; }
  // One system read at position into destination.
  bool SystemRead(uint64_t position, uint8_t* destination, uint32_t size, uint32_t* got);
  bool Refill(uint64_t position);

  platform::File file_;
  uint32_t block_size_;
  std::unique_ptr<uint8_t[]> block_;  // made on the first read that needs it
  uint64_t block_start_ = 0;          // file offset of block_[0]
  uint32_t fill_ = 0;                 // valid bytes in the block
  uint64_t position_ = 0;             // the position while no window is open
  uint64_t file_position_ = 0;        // where the system file stands, or kUnknown
  uint64_t size_ = kUnknown;
  uint64_t system_reads_ = 0;
  uint64_t system_seeks_ = 0;
};

}  // namespace klarvo

#endif
