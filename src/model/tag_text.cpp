#include "model/tag_text.h"

#include "platform/text.h"

namespace klarvo {

bool LooksLikeUtf8(const uint8_t* bytes, size_t length) {
  bool multibyte = false;
  size_t i = 0;
  while (i < length && bytes[i] != 0) {
    uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code point it may hold,
    // so that overlong forms are refused.
    size_t n;
    uint32_t code;
    uint32_t least;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
      code = b & 0x1F;
      least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      code = b & 0x0F;
      least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      code = b & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    if (n > length - i) return false;
    for (size_t k = 1; k < n; ++k) {
      uint8_t c = bytes[i + k];
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    multibyte = true;
    i += n;
  }
  return multibyte;
}

std::u16string DecodeLegacyText(const uint8_t* bytes, size_t length) {
  if (LooksLikeUtf8(bytes, length)) return platform::Utf8ToUtf16(bytes, length);
  return platform::AnsiToUtf16(reinterpret_cast<const char*>(bytes), length);
}

void AdoptAbsentTags(const PropertyStore& from, PropertyStore* to) {
  for (PropertyId id = prop::kTitle; id <= prop::kHasCoverArt; ++id) {
    const PropertyValue* value = from.Lookup(id);
    if (value == nullptr || to->Lookup(id) != nullptr) continue;
    if (value->type == PropertyType::kString) {
      to->SetString(id, value->Text(), value->length);
    } else if (value->type == PropertyType::kInt32) {
      to->SetInt32(id, value->payload.i32);
    }
  }
}

}  // namespace klarvo
