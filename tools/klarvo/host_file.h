// The tool's access to the operating system: reading files by UTF-8 path,
// the terminal test for the progress line and the command line's text. One
// implementation per system (host_file_posix.cpp, host_file_win32.cpp).
#ifndef KLARVO_TOOLS_KLARVO_HOST_FILE_H
#define KLARVO_TOOLS_KLARVO_HOST_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klarvo::tool {

// A regular file opened for reading.
class HostFile {
 public:
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  // Opens path for reading. False, with a short reason ("No such file or
  // directory", "is a directory (-r walks it)", "not a regular file"), when it
  // cannot be read as a file. Never blocks on a FIFO or a device.
  bool Open(const std::string& path, std::string* error);
  uint64_t size() const { return size_; }
  // Reads up to size bytes at offset, retrying short reads; the number of
  // bytes delivered, 0 at the end of the file or on an error.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size);

 private:
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  uint64_t size_ = 0;
};

// True when stderr is a terminal.
bool StderrIsTerminal();

// The program's arguments (without the program name) as UTF-8: on Windows
// from the UTF-16 command line, elsewhere as given.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace klarvo::tool

#endif  // KLARVO_TOOLS_KLARVO_HOST_FILE_H
