// Display names for codec identifiers found in headers.
#ifndef KLARVO_MODEL_CODEC_NAMES_H
#define KLARVO_MODEL_CODEC_NAMES_H

#include <cstdint>
#include <string>

namespace klarvo {

// WAVE_FORMAT_EXTENSIBLE: the format tag whose block carries a sub-format
// GUID after the 18-byte structure.
constexpr uint16_t kFormatTagExtensible = 0xFFFE;
// Size of the extension that follows cbSize in such a block: valid bits (2),
// channel mask (4) and the sub-format GUID (16).
constexpr uint32_t kExtensibleExtensionSize = 22;

// The name of a WAVE format tag (low 16 bits of tag); an empty text, never
// null, for a tag without a name.
const char16_t* FormatTagName(uint32_t tag);

// The format tag a sub-format GUID (16 bytes in file order) stands for: the
// GUIDs of the form xxxxxxxx-0000-0010-8000-00AA00389B71 carry a tag in their
// first field. False for any other GUID.
bool SubFormatTag(const uint8_t guid[16], uint16_t* tag);

// The name an audio stream is reported under, never empty: the format tag's
// name; for an extensible block with its sub-format (null when the block
// holds none), the name of the tag the sub-format carries; otherwise
// "Unknown Audio Codec(0x…)" of the tag the name was sought for.
std::u16string WaveFormatName(uint16_t tag, const uint8_t* subformat);

// Codec identifiers (properties 201, 202) for codes stored in a header: a
// WAVE format tag as "0x0161" (four upper-case hexadecimal digits); a
// four-character code as its characters ("WMV2", "sowt") when all four are
// printable ASCII, else as "0x" and eight hexadecimal digits of the bytes in
// file order (an uncompressed bitmap's code 0 is "0x00000000").
std::u16string FormatTagCodecId(uint16_t tag);
// "0x" and the low digits hexadecimal digits of value, upper case, most
// significant first: (0x55, 2) is "0x55", (1, 4) "0x0001".
std::u16string HexCodecId(uint32_t value, int digits);
std::u16string FourccCodecId(const uint8_t code[4]);
std::u16string FourccCodecId(uint32_t code);  // read as a big-endian word

// Codecs that several families carry, under one display name (property 12
// or 13) and one machine identifier (property 201 or 202) whatever the
// container: the identifiers of the codecs parameter where one is defined.
inline constexpr char16_t kCodecNameFlac[] = u"FLAC";
inline constexpr char16_t kCodecNameVorbis[] = u"Vorbis";
inline constexpr char16_t kCodecNameOpus[] = u"Opus";
inline constexpr char16_t kCodecNameSpeex[] = u"Speex";
inline constexpr char16_t kCodecNameTheora[] = u"Theora";
inline constexpr char16_t kCodecIdFlac[] = u"flac";
inline constexpr char16_t kCodecIdVorbis[] = u"vorbis";
inline constexpr char16_t kCodecIdOpus[] = u"opus";
inline constexpr char16_t kCodecIdSpeex[] = u"speex";
inline constexpr char16_t kCodecIdTheora[] = u"theora";

// Room FourccToText needs in its buffer.
constexpr int kFourccTextSize = 10;

// Spells the four bytes of code (in file order) as text in buffer, which has
// room for kFourccTextSize units; stops before the first zero byte.
char16_t* FourccToText(const uint8_t code[4], char16_t* buffer);
// The same for a code read as a big-endian 32-bit word.
char16_t* FourccToText(uint32_t code, char16_t* buffer);

}  // namespace klarvo

#endif
