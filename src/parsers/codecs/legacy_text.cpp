#include "parsers/codecs/legacy_text.h"

#include <algorithm>
#include <vector>

#include "model/tag_text.h"

namespace klarvo::codecs {
namespace {

// Texts up to this size are read into a buffer on the stack.
constexpr uint32_t kShortText = 256;

}  // namespace

void StoreLegacyText(ByteReader* reader, uint64_t available, PropertyId id, PropertyStore* store) {
  const auto length = static_cast<uint32_t>(std::min<uint64_t>(available, kMaxTagValueBytes));
  uint8_t short_text[kShortText];
  std::vector<uint8_t> long_text;
  uint8_t* text = short_text;
  if (length > sizeof short_text) {
    long_text.resize(length);
    text = long_text.data();
  }
  const uint32_t got = reader->ReadBytes(text, length);
  store->SetString(id, DecodeLegacyText(text, got));
}

}  // namespace klarvo::codecs
