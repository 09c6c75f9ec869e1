#include "parsers/realmedia/real_audio_header.h"

#include <cstring>

#include "io/byte_reader.h"
#include "parsers/realmedia/record_fields.h"

namespace klarvo {
namespace {

// The shortest header that is decoded: the common part up to the sample
// rate of version 4.
constexpr size_t kMinHeaderSize = 48;

// Offsets from the signature.
constexpr size_t kHeaderVersionOffset = 16;
constexpr size_t kBlockAlignOffset = 42;

// Version 4: rate, sample size and channels, then the interleaver code and
// the codec code, each as a length byte and that many bytes.
constexpr size_t kV4RateOffset = 48;
constexpr size_t kV4SampleSizeOffset = 52;
constexpr size_t kV4ChannelsOffset = 54;
constexpr size_t kV4InterleaverOffset = 56;

// Version 5: fixed places, with four-byte interleaver and codec codes.
constexpr size_t kV5RateOffset = 54;
constexpr size_t kV5SampleSizeOffset = 58;
constexpr size_t kV5ChannelsOffset = 60;
constexpr size_t kV5CodecOffset = 66;

struct RealAudioCodec {
  uint32_t code;  // upper case
  uint16_t tag;
};

// The first matching row wins.
constexpr RealAudioCodec kRealAudioCodecs[] = {
    {Fourcc("14_4"), 0x2002}, {Fourcc("28_8"), 0x2003}, {Fourcc("ATRC"), 0x0270},
    {Fourcc("COOK"), 0x2004}, {Fourcc("DNET"), 0x2005}, {Fourcc("RAAC"), 0x2006},
    {Fourcc("RACP"), 0x2007}, {Fourcc("SIPR"), 0x0130},
};

uint8_t ToUpperAscii(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c;
}

}  // namespace

uint16_t RealAudioCodecTag(const uint8_t code[4]) {
  const uint8_t upper[4] = {ToUpperAscii(code[0]), ToUpperAscii(code[1]), ToUpperAscii(code[2]),
                            ToUpperAscii(code[3])};
  const uint32_t word = LoadU32BE(upper);
  for (const RealAudioCodec& codec : kRealAudioCodecs) {
    if (codec.code == word) return codec.tag;
  }
  return 0;
}

bool DecodeRealAudioHeader(const uint8_t* data, size_t length, WaveFormat* format, uint8_t* codec) {
  // The search looks for the first three signature bytes and needs at least
  // four bytes of data.
  if (length < 4) return false;
  size_t start = 0;
  while (start < length - 4 &&
         !(data[start] == 0x2E && data[start + 1] == 0x72 && data[start + 2] == 0x61)) {
    ++start;
  }
  if (start >= length - 4 || length - start < kMinHeaderSize) return false;

  // A field that does not lie wholly inside the header reads as 0.
  const realmedia::RecordFields header(data + start, length - start);
  *format = WaveFormat();
  uint8_t code[4] = {};
  switch (header.U16BE(kHeaderVersionOffset)) {
    case 4: {
      format->channels = header.U16BE(kV4ChannelsOffset);
      format->bitsPerSample = header.U16BE(kV4SampleSizeOffset);
      format->samplesPerSec = header.U16BE(kV4RateOffset);
      format->blockAlign = header.U16BE(kBlockAlignOffset);
      const size_t interleaverLength = header.U8(kV4InterleaverOffset);
      const size_t codecLengthOffset = kV4InterleaverOffset + 1 + interleaverLength;
      // Only a four-byte codec code is looked up.
      if (header.U8(codecLengthOffset) == 4) header.Code(codecLengthOffset + 1, code);
      break;
    }
    case 5:
      format->channels = header.U16BE(kV5ChannelsOffset);
      format->bitsPerSample = header.U16BE(kV5SampleSizeOffset);
      format->samplesPerSec = header.U16BE(kV5RateOffset);
      format->blockAlign = header.U16BE(kBlockAlignOffset);
      header.Code(kV5CodecOffset, code);
      break;
    default:  // no layout known: no field and no code
      break;
  }
  format->formatTag = RealAudioCodecTag(code);
  if (codec != nullptr) std::memcpy(codec, code, sizeof code);
  return true;
}

}  // namespace klarvo
