// File-name helpers: the extension of a path and ASCII case-blind comparison.
#ifndef KLARVO_PLATFORM_PATH_H
#define KLARVO_PLATFORM_PATH_H

#include <cstddef>

namespace klarvo::platform {

// Room for an extension, terminator included.
constexpr size_t kMaxExtension = 256;

// Writes into extension (room for kMaxExtension units) the text of the last
// path component (after the last '/' or '\') from its last period to its
// end, period included, cut to kMaxExtension - 1 units. An empty text when
// the component has no period.
void SplitExtension(const char16_t* path, char16_t* extension);

// Compares two NUL-terminated texts, ignoring the case of ASCII letters.
bool EqualsIgnoringAsciiCase(const char16_t* a, const char16_t* b);

}  // namespace klarvo::platform

#endif
