#include "api/container_types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/public_numbers.h"
#include "platform/path.h"

namespace klarvo {
namespace {

// Extensions are compared as up to eight ASCII letters packed into a word,
// the first in the low byte; 0 stands for one that cannot match (empty,
// longer than eight, or with a character outside ASCII).
constexpr uint64_t kNoKey = 0;

constexpr uint64_t KeyOf(const char* entry) {
  uint64_t key = 0;
  for (int i = 0; entry[i] != 0; ++i) {
    if (i == 8) return kNoKey;
    key |= uint64_t{static_cast<unsigned char>(entry[i])} << (8 * i);
  }
  return key;
}

// ASCII case ignored; extension is UTF-16, the table's entries lower-case ASCII.
uint64_t KeyOf(const char16_t* extension) {
  uint64_t key = 0;
  for (int i = 0; extension[i] != 0; ++i) {
    char16_t c = extension[i];
    if (i == 8 || c > 0x7F) return kNoKey;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    key |= uint64_t{c} << (8 * i);
  }
  return key;
}

constexpr size_t kExtensionCount = sizeof numbers::kExtensions / sizeof numbers::kExtensions[0];

// The routed rows by key, in order of key and, for equal keys, of the table
// (so the first routed row of an extension is found first).
struct RoutedKeys {
  uint64_t key[kExtensionCount] = {};
  uint16_t row[kExtensionCount] = {};
  size_t count = 0;
};
constexpr RoutedKeys MakeRoutedKeys() {
  RoutedKeys keys;
  for (size_t i = 0; i < kExtensionCount; ++i) {
    const uint64_t key = KeyOf(numbers::kExtensions[i].extension);
    if (!numbers::kExtensions[i].routed || key == kNoKey) continue;
    // Insertion after every key not above this one keeps equal keys in
    // table order.
    size_t at = keys.count;
    while (at > 0 && keys.key[at - 1] > key) {
      keys.key[at] = keys.key[at - 1];
      keys.row[at] = keys.row[at - 1];
      --at;
    }
    keys.key[at] = key;
    keys.row[at] = static_cast<uint16_t>(i);
    ++keys.count;
  }
  return keys;
}
constexpr RoutedKeys kRoutedKeys = MakeRoutedKeys();

}  // namespace

bool GetExtension(const char16_t* path, char16_t* extension) {
  char16_t split[platform::kMaxExtension];
  platform::SplitExtension(path, split);
  if (split[0] == 0) return false;
  size_t i = 0;
  for (; split[i + 1] != 0; ++i) extension[i] = split[i + 1];
  extension[i] = 0;
  return true;
}

int32_t ContainerTypeFromExtension(const char16_t* extension, int32_t* subtype) {
  const uint64_t key = KeyOf(extension);
  if (key == kNoKey) return KVO_CONTAINER_UNKNOWN;
  const uint64_t* end = kRoutedKeys.key + kRoutedKeys.count;
  const uint64_t* found = std::lower_bound(kRoutedKeys.key, end, key);
  if (found == end || *found != key) return KVO_CONTAINER_UNKNOWN;
  const numbers::ExtensionRow& entry =
      numbers::kExtensions[kRoutedKeys.row[found - kRoutedKeys.key]];
  if (entry.subtype != KVO_SUBTYPE_NONE && subtype != nullptr) *subtype = entry.subtype;
  return entry.type;
}

}  // namespace klarvo
