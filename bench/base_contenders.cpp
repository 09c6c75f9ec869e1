// Klarvo through its public interface, and the floor: what the operating
// system needs to hand over the first 64 KiB of the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "contenders.h"
#include "klarvo/klarvo.h"

namespace bench {
namespace {

// Every identifier of the property catalogue.
constexpr int32_t kPropertyIds[] = {KVO_PROP_CONTAINER_TYPE,
                                    KVO_PROP_CONTAINER_SUBTYPE,
                                    KVO_PROP_PICTURE_WIDTH,
                                    KVO_PROP_PICTURE_HEIGHT,
                                    KVO_PROP_BITS_PER_PIXEL,
                                    KVO_PROP_FRAME_COUNT,
                                    KVO_PROP_VIDEO_DURATION,
                                    KVO_PROP_AUDIO_DURATION,
                                    KVO_PROP_FRAME_RATE,
                                    KVO_PROP_AUDIO_FORMAT,
                                    KVO_PROP_HAS_AUDIO,
                                    KVO_PROP_VIDEO_CODEC_NAME,
                                    KVO_PROP_AUDIO_CODEC_NAME,
                                    KVO_PROP_ASPECT_RATIO,
                                    KVO_PROP_SEEKABLE,
                                    KVO_PROP_VIDEO_BITRATE,
                                    KVO_PROP_AUDIO_BITRATE,
                                    KVO_PROP_HAS_VIDEO,
                                    KVO_PROP_VIDEO_HANDLER_NAME,
                                    KVO_PROP_SOUND_HANDLER_NAME,
                                    KVO_PROP_DURATION,
                                    KVO_PROP_TITLE,
                                    KVO_PROP_AUTHOR,
                                    KVO_PROP_GENRE,
                                    KVO_PROP_ALBUM,
                                    KVO_PROP_MPEG4_VISUAL_PROFILE};

std::u16string ToUtf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0 && i + 3 < utf8.size()) {
      cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
           (utf8[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
      n = 2;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// Paths are converted once per file, outside the timed call.
thread_local std::string cached_path;
thread_local std::u16string cached_path16;

volatile uint64_t sink;

bool OpenKlarvo(const std::string& path) {
  if (path != cached_path) {
    cached_path = path;
    cached_path16 = ToUtf16(path);
  }
  KvoHandle handle = KVO_OpenFile(cached_path16.c_str());
  if (handle == nullptr) return false;
  KvoFileInfo info = {};
  KVO_GetFileInfo(handle, &info);
  uint64_t total = info.containerType;
  for (int32_t id : kPropertyIds) {
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (KVO_GetProperty(handle, id, &type, &data, &size) == KVO_S_OK) total += size + type;
  }
  KVO_Close(handle);
  sink = total;
  return true;
}

bool OpenFloor(const std::string& path) {
  static thread_local unsigned char buffer[65536];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  sink = static_cast<uint64_t>(got);
  return got >= 0;
}

}  // namespace

void AddBaseContenders(std::vector<Contender>* out) {
  out->push_back({"floor", "open+read 64K+close", OpenFloor});
  out->push_back({"klarvo", "Klarvo KVO_OpenFile", OpenKlarvo});
}

}  // namespace bench
