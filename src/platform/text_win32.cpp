// Single-byte text from files in the system's ANSI code page.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/text.h"

namespace klarvo::platform {

std::u16string AnsiToUtf16(const char* text, size_t length) {
  size_t n = 0;
  while (n < length && text[n] != 0) ++n;
  if (n == 0 || n > 0x7FFFFFFF) return std::u16string();
  int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string result(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), reinterpret_cast<wchar_t*>(&result[0]),
                      units);
  return result;
}

char16_t AnsiCharToUtf16(uint8_t byte) {
  char c = static_cast<char>(byte);
  // A byte alone gives one unit (a lead byte of a double-byte code page the
  // default character); should the call fail, the byte stands for itself.
  wchar_t unit = 0;
  if (byte == 0 || MultiByteToWideChar(CP_ACP, 0, &c, 1, &unit, 1) != 1) return byte;
  return static_cast<char16_t>(unit);
}

size_t AnsiToUtf16(const char* text, size_t length, char16_t* out, size_t capacity) {
  if (capacity == 0) return 0;
  std::u16string converted = AnsiToUtf16(text, length);
  size_t n = converted.size() < capacity - 1 ? converted.size() : capacity - 1;
  for (size_t i = 0; i < n; ++i) out[i] = converted[i];
  out[n] = 0;
  return n;
}

}  // namespace klarvo::platform
