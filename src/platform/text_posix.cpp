#include <cstring>

#include "platform/text.h"

namespace klarvo::platform {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; the five bytes it
// leaves undefined map to the control characters of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char16_t AnsiCharToUtf16(uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252High[byte - 0x80];
  return byte;
}

size_t AnsiToUtf16(const char* text, size_t length, char16_t* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t written = 0;
  for (size_t i = 0; i < length && written + 1 < capacity; ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    if (byte == 0) break;
    out[written++] = AnsiCharToUtf16(byte);
  }
  out[written] = 0;
  return written;
}

std::u16string AnsiToUtf16(const char* text, size_t length) {
  if (length == 0) return {};
  // One unit per byte, up to the first NUL.
  if (const void* nul = std::memchr(text, 0, length)) {
    length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  }
  std::u16string result(length, u'\0');
  for (size_t i = 0; i < length; ++i) result[i] = AnsiCharToUtf16(static_cast<uint8_t>(text[i]));
  return result;
}

}  // namespace klarvo::platform
