#include "api/container_types.h"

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
struct ExtensionKeys {
  uint64_t key[kExtensionCount];
};
constexpr ExtensionKeys MakeExtensionKeys() {
  ExtensionKeys keys{};
  for (size_t i = 0; i < kExtensionCount; ++i)
    keys.key[i] = KeyOf(numbers::kExtensions[i].extension);
  return keys;
}
constexpr ExtensionKeys kExtensionKeys = MakeExtensionKeys();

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
  for (size_t i = 0; i < kExtensionCount; ++i) {
    const numbers::ExtensionRow& entry = numbers::kExtensions[i];
    if (kExtensionKeys.key[i] != key || !entry.routed) continue;
    if (entry.subtype != KVO_SUBTYPE_NONE && subtype != nullptr) *subtype = entry.subtype;
    return entry.type;
  }
  return KVO_CONTAINER_UNKNOWN;
}

}  // namespace klarvo
