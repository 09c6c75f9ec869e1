// Display names for codec identifiers found in headers.
#ifndef KLARVO_MODEL_CODEC_NAMES_H
#define KLARVO_MODEL_CODEC_NAMES_H

#include <cstdint>

namespace klarvo {

// The name of a WAVE format tag (low 16 bits of tag); an empty text, never
// null, for a tag without a name.
const char16_t* FormatTagName(uint32_t tag);

// Room FourccToText needs in its buffer.
constexpr int kFourccTextSize = 10;

// Spells the four bytes of code (in file order) as text in buffer, which has
// room for kFourccTextSize units; stops before the first zero byte.
char16_t* FourccToText(const uint8_t code[4], char16_t* buffer);
// The same for a code read as a big-endian 32-bit word.
char16_t* FourccToText(uint32_t code, char16_t* buffer);

}  // namespace klarvo

#endif
