// A byte source over a file opened by path, with a block cache: one system
// read fills a block, and the reads and seeks that stay inside it cost no
// system call. Reads of a block or more go straight to the file, and the
// block keeps the first bytes they delivered. The file is taken not to
// change while it is open: its size is asked for once, and no read is made
// at or past it.
#ifndef KLARVO_IO_FILE_SOURCE_H
#define KLARVO_IO_FILE_SOURCE_H

#include <memory>

#include "io/windowed_source.h"
#include "platform/file.h"

namespace klarvo {

class FileSource final : public WindowedSource {
 public:
  // The first read of a file fills only kFirstFill bytes: the headers of
  // the header-only families fit in them, and a small read is what makes an
  // open cost little more than the system's own work. A parser that moves
  // on (a movie header after the media data, an index at the end) reads
  // whole blocks from then on. Reads of a whole block or more (the MPEG
  // audio block, the MPEG system read-ahead) bypass the block.
  static constexpr uint32_t kBlockSize = 65536;
  static constexpr uint32_t kFirstFill = 16384;

  explicit FileSource(uint32_t block_size = kBlockSize)
      : block_size_(block_size == 0 ? 1 : block_size),
        first_fill_(block_size_ < kFirstFill ? block_size_ : kFirstFill) {}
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
  bool PastKnownEnd(uint64_t position) const { return position >= size_; }
  // One system read at position into destination.
  bool SystemRead(uint64_t position, uint8_t* destination, uint32_t size, uint32_t* got);
  bool Refill(uint64_t position);
  // Keeps the first bytes a direct read delivered (up to kFirstFill) as the
  // block.
  void KeepHead(uint64_t position, const uint8_t* bytes, uint32_t n);

  platform::File file_;
  uint32_t block_size_;
  uint32_t first_fill_;
  bool filled_once_ = false;
  std::unique_ptr<uint8_t[]> block_;  // made on the first read that needs it
  uint64_t block_start_ = 0;          // file offset of block_[0]
  uint32_t fill_ = 0;                 // valid bytes in the block
  uint64_t position_ = 0;             // the position while no window is open
  uint64_t file_position_ = 0;        // where the system file stands, or kUnknown
  uint64_t size_ = kUnknown;          // kUnknown compares above every position
  uint64_t system_reads_ = 0;
  uint64_t system_seeks_ = 0;
};

}  // namespace klarvo

#endif
