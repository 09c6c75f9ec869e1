#include "platform/path.h"

namespace klarvo::platform {

void SplitExtension(const char16_t* path, char16_t* extension) {
  // The last period after the last separator, looked for from the end.
  const char16_t* end = path;
  while (*end != 0) ++end;
  const char16_t* dot = nullptr;
  for (const char16_t* p = end; p != path;) {
    --p;
    if (*p == u'.') {
      dot = p;
      break;
    }
    if (*p == u'/' || *p == u'\\') break;
  }
  size_t n = 0;
  if (dot != nullptr) {
    for (const char16_t* p = dot; *p != 0 && n + 1 < kMaxExtension; ++p) extension[n++] = *p;
  }
  extension[n] = 0;
}

bool EqualsIgnoringAsciiCase(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
  }
  return *a == *b;
}

}  // namespace klarvo::platform
