#include "model/codec_names.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace klarvo {
namespace {

struct FormatTagEntry {
  uint16_t tag;
  const char16_t* name;
};

constexpr FormatTagEntry kFormatTagNames[] = {
    {0x0000, u"PCM"},
    {0x0001, u"PCM"},
    {0x0002, u"ADPCM"},
    {0x0003, u"IEEE Float"},
    {0x0011, u"ADPCM"},
    {0x0006, u"aLaw"},
    {0x0007, u"uLaw"},
    {0x0022, u"DSP TrueSpeech"},
    {0x0031, u"GSM610"},
    {0x0050, u"MPEG-1 Audio"},
    {0x0055, u"MPEG-1 Layer-3"},
    {0x0130, u"Real Audio"},
    {0x0270, u"Real Audio"},
    {0x2002, u"Real Audio"},
    {0x2003, u"Real Audio"},
    {0x2004, u"Real Audio"},
    {0x0161, u"Windows Media Audio"},
    {0x0162, u"Windows Media Audio 9 Professional"},
    {0x0163, u"Windows Media Audio 9 Lossless"},
    {0x0215, u"DV Audio"},
    {0x0216, u"DV Audio"},
    {0x2000, u"Dolby AC3"},
    {0x2005, u"Dolby AC3"},
    {0x2006, u"AAC"},
    {0x2007, u"AAC"},
};

// The last twelve bytes (in file order) that every sub-format GUID carrying a
// format tag shares: -0000-0010-8000-00AA00389B71.
constexpr uint8_t kSubFormatBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::u16string UnknownAudioCodecName(uint16_t tag) {
  char text[40];
  int n = std::snprintf(text, sizeof text, "Unknown Audio Codec(0x%x)", static_cast<unsigned>(tag));
  return platform::AnsiToUtf16(text, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

bool SubFormatTag(const uint8_t guid[16], uint16_t* tag) {
  // The first field is a little-endian 32-bit value whose high half is 0.
  if (guid[2] != 0 || guid[3] != 0) return false;
  if (std::memcmp(guid + 4, kSubFormatBase, sizeof kSubFormatBase) != 0) return false;
  *tag = static_cast<uint16_t>(guid[0] | (guid[1] << 8));
  return true;
}

std::u16string WaveFormatName(uint16_t tag, const uint8_t* subformat) {
  uint16_t named = tag;
  uint16_t inner = 0;
  if (tag == kFormatTagExtensible && subformat != nullptr && SubFormatTag(subformat, &inner)) {
    named = inner;
  }
  const char16_t* name = FormatTagName(named);
  if (*name != 0) return name;
  return UnknownAudioCodecName(named);
}

std::u16string HexCodecId(uint32_t value, int digits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text(static_cast<size_t>(digits) + 2, u'0');
  text[1] = u'x';
  for (int i = 0; i < digits; ++i)
    text[static_cast<size_t>(digits + 1 - i)] = kDigits[(value >> (4 * i)) & 0xF];
  return text;
}

std::u16string FormatTagCodecId(uint16_t tag) { return HexCodecId(tag, 4); }

std::u16string FourccCodecId(const uint8_t code[4]) {
  bool printable = true;
  for (int i = 0; i < 4; ++i) printable &= code[i] >= 0x20 && code[i] < 0x7F;
  if (printable) return std::u16string(code, code + 4);
  return HexCodecId(static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
                        static_cast<uint32_t>(code[2]) << 8 | code[3],
                    8);
}

std::u16string FourccCodecId(uint32_t code) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  return FourccCodecId(bytes);
}

const char16_t* FormatTagName(uint32_t tag) {
  uint16_t low = static_cast<uint16_t>(tag);
  for (const FormatTagEntry& entry : kFormatTagNames) {
    if (entry.tag == low) return entry.name;
  }
  return u"";
}

char16_t* FourccToText(const uint8_t code[4], char16_t* buffer) {
  char scratch[kFourccTextSize] = {};
  for (int i = 0; i < 4 && code[i] != 0; ++i) scratch[i] = static_cast<char>(code[i]);
  platform::AnsiToUtf16(scratch, sizeof scratch, buffer, kFourccTextSize);
  return buffer;
}

char16_t* FourccToText(uint32_t code, char16_t* buffer) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                            static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  return FourccToText(bytes, buffer);
}

}  // namespace klarvo
