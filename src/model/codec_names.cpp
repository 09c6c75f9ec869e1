#include "model/codec_names.h"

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

}  // namespace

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
