// A C++ host of the shared library (klarvo.dll on Windows) that sees the
// public header only: the library calls back into a ByteSource class defined
// here, through KVO_OpenStream, and hands back typed properties.
#include <klarvo/klarvo.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

class HostSource final : public klarvo::ByteSource {
 public:
  explicit HostSource(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  uint64_t GetSize() override { return bytes_.size(); }
  int32_t Read(void* buffer, uint32_t size, uint32_t* count) override {
    uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    *count = static_cast<uint32_t>(left < size ? left : size);
    if (*count > 0) std::memcpy(buffer, bytes_.data() + position_, *count);
    position_ += *count;
    return *count > 0;
  }
  int32_t Seek(int64_t distance, int32_t whence) override {
    int64_t base = whence == KVO_SEEK_BEGIN     ? 0
                   : whence == KVO_SEEK_CURRENT ? static_cast<int64_t>(position_)
                                                : static_cast<int64_t>(bytes_.size());
    if (whence < KVO_SEEK_BEGIN || whence > KVO_SEEK_END || distance < -base) return 0;
    position_ = static_cast<uint64_t>(base + distance);
    return 1;
  }

 private:
  std::vector<unsigned char> bytes_;
  uint64_t position_ = 0;
};

void PutLE(std::vector<unsigned char>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A mono 8 kHz 8-bit PCM WAVE file of half a second.
std::vector<unsigned char> MonoWave() {
  std::vector<unsigned char> w;
  auto text = [&w](const char* s) { w.insert(w.end(), s, s + std::strlen(s)); };
  text("RIFF");
  PutLE(&w, 4 + 24 + 8 + 4000, 4);
  text("WAVEfmt ");
  PutLE(&w, 16, 4);
  PutLE(&w, 1, 2);
  PutLE(&w, 1, 2);
  PutLE(&w, 8000, 4);
  PutLE(&w, 8000, 4);
  PutLE(&w, 1, 2);
  PutLE(&w, 8, 2);
  text("data");
  PutLE(&w, 4000, 4);
  w.insert(w.end(), 4000, 0x80);
  return w;
}

}  // namespace

int main() {
  HostSource source(MonoWave());
  KvoHandle handle = KVO_OpenStream(&source, KVO_CONTAINER_UNKNOWN);
  if (handle == nullptr) {
    std::fprintf(stderr, "the host's WAVE source was not recognised\n");
    return 1;
  }
  int32_t type = 0;
  const void* data = nullptr;
  uint32_t size = 0;
  int failures = 0;
  if (KVO_GetProperty(handle, KVO_PROP_CONTAINER_TYPE, &type, &data, &size) != KVO_S_OK ||
      type != KVO_TYPE_UINT32 || *static_cast<const uint32_t*>(data) != KVO_CONTAINER_WAV) {
    std::fprintf(stderr, "container type missing or wrong\n");
    ++failures;
  }
  if (KVO_GetProperty(handle, KVO_PROP_AUDIO_FORMAT, &type, &data, &size) != KVO_S_OK ||
      type != KVO_TYPE_BLOB || size != sizeof(KvoWaveFormat)) {
    std::fprintf(stderr, "audio format block missing or wrong\n");
    ++failures;
  } else {
    KvoWaveFormat format;
    std::memcpy(&format, data, sizeof format);
    if (format.channels != 1 || format.samplesPerSec != 8000) {
      std::fprintf(stderr, "audio format block holds other values\n");
      ++failures;
    }
  }
  if (KVO_GetProperty(handle, KVO_PROP_AUDIO_BITRATE, &type, &data, &size) != KVO_S_OK ||
      type != KVO_TYPE_UINT32 || *static_cast<const uint32_t*>(data) != 64000) {
    std::fprintf(stderr, "audio bit rate missing or wrong\n");
    ++failures;
  }
  KvoFileInfo info;
  std::memset(&info, 0, sizeof info);
  if (KVO_GetFileInfo(handle, &info) != KVO_S_OK || info.recordSize != sizeof info ||
      info.audioFormat.bitsPerSample != 8) {
    std::fprintf(stderr, "record missing or wrong\n");
    ++failures;
  }
  KVO_Close(handle);
  if (failures == 0) std::printf("C++ host ok\n");
  return failures == 0 ? 0 : 1;
}
