// Display names for sample-entry codes, H.264 profiles, MPEG-4 Visual
// profile-and-level indications and MPEG-4 audio types, as the QuickTime and
// the ISO media parser report them.
#ifndef KLARVO_PARSERS_QUICKTIME_CODEC_TABLES_H
#define KLARVO_PARSERS_QUICKTIME_CODEC_TABLES_H

#include <cstdint>

namespace klarvo {

// The codec name of a sample-entry code under QuickTime's naming; a code
// without a row is spelled out into fourccText (kFourccTextSize units),
// which is then returned.
const char16_t* QuickTimeCodecName(uint32_t code, char16_t* fourccText);
// The same under the ISO media naming.
const char16_t* IsoCodecName(uint32_t code, char16_t* fourccText);

// Null when the value has no name.
const char16_t* H264ProfileName(uint32_t profile);
const char16_t* Mpeg4VisualProfileName(uint32_t profileAndLevel);
// MPEG-4 audio object type (top 5 bits of the first configuration byte).
const char16_t* AudioObjectTypeName(uint32_t objectType);
// Object type indication of an MPEG-4 decoder configuration descriptor.
const char16_t* ObjectTypeIndicationName(uint32_t indication);

// Row count of the visual profile table, for its tests.
extern const int kMpeg4VisualProfileCount;

}  // namespace klarvo

#endif
