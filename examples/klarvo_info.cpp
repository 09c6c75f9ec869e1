// klarvo_info_cpp FILE: reads FILE through a klarvo::ByteSource of its own
// (here over std::ifstream; a host could serve memory or a network stream
// the same way) and prints every catalogue property that is present. Exit
// status 0 when the file was recognised, 1 when not, 2 on a usage error.
#include <klarvo/klarvo.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

class StreamSource : public klarvo::ByteSource {
 public:
  explicit StreamSource(std::ifstream& stream) : stream_(stream) {
    stream_.seekg(0, std::ios::end);
    size_ = static_cast<uint64_t>(stream_.tellg());
    stream_.seekg(0);
  }
  uint64_t GetSize() override { return size_; }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    stream_.clear();
    stream_.read(static_cast<char*>(buffer), size);
    *count = static_cast<uint32_t>(stream_.gcount());
    return *count > 0 ? 1 : 0;
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    static const std::ios::seekdir kOrigins[] = {std::ios::beg, std::ios::cur, std::ios::end};
    if (whence < KVO_SEEK_BEGIN || whence > KVO_SEEK_END) return 0;
    stream_.clear();
    stream_.seekg(distance, kOrigins[whence]);
    return stream_.fail() ? 0 : 1;
  }

 private:
  std::ifstream& stream_;
  uint64_t size_ = 0;
};

// Narrow text for the terminal: this example prints ASCII and '?' for the rest.
std::string Narrow(const char16_t* text, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: klarvo_info_cpp FILE\n";
    return 2;
  }
  std::ifstream stream(argv[1], std::ios::binary);
  if (!stream) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  StreamSource source(stream);
  // No file name reaches the library here: every parser probes the data.
  KvoHandle file = KVO_OpenStream(&source, KVO_CONTAINER_UNKNOWN);
  if (file == nullptr) {
    std::cout << argv[1] << ": not recognised\n";
    return 1;
  }
  std::cout << argv[1] << ":\n";
  for (int32_t id = 1; id <= 200; ++id) {
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (KVO_GetProperty(file, id, &type, &data, &size) != KVO_S_OK) continue;
    std::cout << "  " << id << " = ";
    switch (type) {
      case KVO_TYPE_INT32: {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        std::cout << v;
        break;
      }
      case KVO_TYPE_UINT16: {
        uint16_t v;
        std::memcpy(&v, data, sizeof v);
        std::cout << v;
        break;
      }
      case KVO_TYPE_UINT32: {
        uint32_t v;
        std::memcpy(&v, data, sizeof v);
        std::cout << v;
        break;
      }
      case KVO_TYPE_DOUBLE: {
        double v;
        std::memcpy(&v, data, sizeof v);
        std::cout << v;
        break;
      }
      case KVO_TYPE_INT64: {
        int64_t v;
        std::memcpy(&v, data, sizeof v);
        std::cout << v;
        break;
      }
      case KVO_TYPE_STRING:
        std::cout << '"' << Narrow(static_cast<const char16_t*>(data), size) << '"';
        break;
      default: std::cout << size << " bytes"; break;
    }
    std::cout << '\n';
  }
  KVO_Close(file);
  return 0;
}
