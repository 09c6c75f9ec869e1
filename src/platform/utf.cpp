#include <cstring>

#include "platform/text.h"

namespace klarvo::platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Writes cp's UTF-8 bytes at out; returns the byte after them.
char* PutUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

bool Utf16ToUtf8(const char16_t* text, char* out, size_t capacity, size_t* length) {
  char* put = out;
  // A run of ASCII, as most paths are, is copied unit for byte while the
  // room lasts; the loop below takes the rest.
  const char16_t* ascii_end = text;
  while (*ascii_end != 0 && *ascii_end < 0x80) ++ascii_end;
  const auto run = static_cast<size_t>(ascii_end - text);
  if (run >= capacity) return false;
  for (size_t i = 0; i < run; ++i) put[i] = static_cast<char>(text[i]);
  put += run;
  text = ascii_end;
  // Room left for the longest sequence (four bytes) and the NUL.
  auto room = [&] { return capacity - static_cast<size_t>(put - out) >= 5; };
  for (const char16_t* p = text; *p != 0; ++p) {
    if (!room()) return false;
    char32_t unit = *p;
    if (unit < 0x80) {
      *put++ = static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      put = PutUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), put);
      ++p;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    } else {
      put = PutUtf8(unit, put);
    }
  }
  if (capacity == 0) return false;
  *put = 0;
  *length = static_cast<size_t>(put - out);
  return true;
}

bool Utf16ToUtf8(const char16_t* text, std::string* out) {
  size_t units = 0;
  while (text[units] != 0) ++units;
  // A unit becomes at most three bytes (a surrogate pair, two units, four);
  // room is kept for the longest sequence and a NUL after the last.
  out->resize(units * 3 + 5);
  size_t length = 0;
  if (!Utf16ToUtf8(text, &(*out)[0], out->size(), &length)) {
    out->clear();
    return false;
  }
  out->resize(length);
  return true;
}

std::u16string Utf8ToUtf16(const uint8_t* text, size_t length) {
  if (length == 0) return {};
  // The text ends at its first NUL; each byte gives at most one unit (a
  // four-byte sequence gives two).
  if (const void* nul = std::memchr(text, 0, length)) {
    length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
  }
  std::u16string out(length, u'\0');
  char16_t* const start = &out[0];
  char16_t* put = start;
  size_t i = 0;
  while (i < length) {
    uint8_t lead = text[i];
    if (lead < 0x80) {
      *put++ = lead;
      ++i;
      continue;
    }
    size_t extra = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, least = 0x10000;
    } else {
      *put++ = kReplacement;
      ++i;
      continue;
    }
    bool whole = extra < length - i;
    for (size_t k = 1; whole && k <= extra; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) whole = false;
      code = (code << 6) | (text[i + k] & 0x3F);
    }
    if (!whole || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      *put++ = kReplacement;
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      *put++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *put++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      *put++ = static_cast<char16_t>(code);
    }
    i += extra + 1;
  }
  out.resize(static_cast<size_t>(put - start));
  return out;
}

}  // namespace klarvo::platform
