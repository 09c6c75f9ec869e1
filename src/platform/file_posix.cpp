#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

namespace klarvo::platform {

File::~File() { Close(); }

bool File::Open(const char16_t* path) {
  Close();
  if (path == nullptr) return false;
  // Most paths fit a buffer on the stack; a longer one takes the heap.
  char narrow[1024];
  size_t length = 0;
  std::string long_path;
  const char* name = narrow;
  if (!Utf16ToUtf8(path, narrow, sizeof narrow, &length)) {
    if (!Utf16ToUtf8(path, &long_path)) return false;
    name = long_path.c_str();
  }
  // O_NONBLOCK keeps a FIFO or device from blocking the open; only regular
  // files are media files, and on a regular file the flag changes nothing.
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  opened_size_ = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  return true;
}

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool File::IsOpen() const { return fd_ >= 0; }

bool File::GetSize(uint64_t* size) const {
  if (fd_ < 0) return false;
  *size = opened_size_;
  return true;
}

bool File::Read(void* buffer, uint32_t size, uint32_t* count) {
  *count = 0;
  if (fd_ < 0) return false;
  ssize_t got;
  do {
    got = ::read(fd_, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *count = static_cast<uint32_t>(got);
  return true;
}

bool File::ReadAt(uint64_t position, void* buffer, uint32_t size, uint32_t* count) {
  *count = 0;
  if (fd_ < 0 || position > static_cast<uint64_t>(INT64_MAX)) return false;
  ssize_t got;
  do {
    got = ::pread(fd_, buffer, size, static_cast<off_t>(position));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *count = static_cast<uint32_t>(got);
  return true;
}

bool File::Seek(int64_t distance, int32_t whence) {
  if (fd_ < 0) return false;
  int origin;
  switch (whence) {
    case 0: origin = SEEK_SET; break;
    case 1: origin = SEEK_CUR; break;
    case 2: origin = SEEK_END; break;
    default: return false;
  }
  return ::lseek(fd_, static_cast<off_t>(distance), origin) >= 0;
}

}  // namespace klarvo::platform
