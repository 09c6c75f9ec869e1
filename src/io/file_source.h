// A byte source over a file opened by path. Unbuffered: every Read is at
// least one system read.
#ifndef KLARVO_IO_FILE_SOURCE_H
#define KLARVO_IO_FILE_SOURCE_H

#include "io/byte_source.h"
#include "platform/file.h"

namespace klarvo {

class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override { Close(); }

  bool Open(const char16_t* path) { return file_.Open(path); }
  void Close() { file_.Close(); }

  uint64_t GetSize() override;
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override;
  int32_t Seek(int64_t distance, int32_t whence) override;

 private:
  platform::File file_;
};

}  // namespace klarvo

#endif
