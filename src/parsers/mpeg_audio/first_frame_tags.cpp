#include "parsers/mpeg_audio/first_frame_tags.h"

#include <array>

#include "io/byte_reader.h"
#include "model/fourcc.h"
#include "parsers/mpeg_audio/mpeg_audio_frame.h"

namespace klarvo {
namespace {

constexpr uint32_t kTagXing = Fourcc("Xing");
constexpr uint32_t kTagInfo = Fourcc("Info");
constexpr uint32_t kTagVbri = Fourcc("VBRI");

// Xing: name, flags, then the fields the flags announce in this order.
constexpr uint32_t kXingHasFrames = 1;
constexpr uint32_t kXingHasBytes = 2;
constexpr uint32_t kXingHasToc = 4;
constexpr uint32_t kXingHasQuality = 8;
constexpr size_t kXingTocSize = 100;

// LAME's extension right after the Xing fields: a 9-byte encoder string,
// then at offset 21 the delay and padding (12 bits each), at offset 34 the
// CRC of everything in the frame before it.
constexpr size_t kLameSize = 36;
constexpr size_t kLameEncoderSize = 9;
constexpr size_t kLameDelayOffset = 21;
constexpr size_t kLameCrcOffset = 34;

// VBRI 32 bytes after the header: name, version, delay, quality, then the
// byte and frame counts.
constexpr size_t kVbriOffset = kMpegAudioHeaderSize + 32;
constexpr size_t kVbriBytesOffset = 10;
constexpr size_t kVbriFramesOffset = 14;
constexpr size_t kVbriSize = 18;

// The longest side information is 32 bytes; the Xing name and flags take 8.
static_assert(kFirstFrameTagsSpan ==
                  kMpegAudioHeaderSize + 32 + 8 + 4 + 4 + kXingTocSize + 4 + kLameSize,
              "the Xing tag with every field and LAME's extension");
static_assert(kFirstFrameTagsSpan >= kVbriOffset + kVbriSize, "the VBRI tag");

// The CRC of LAME's tag four bytes at a time. Table 0, entry b: the
// register after the eight steps that shift byte b out (polynomial 0x8005,
// reflected 0xA001); table k: the same followed by k zero bytes.
using LameCrcTables = std::array<std::array<uint16_t, 256>, 4>;
constexpr LameCrcTables MakeLameCrcTables() {
  LameCrcTables tables{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    tables[0][b] = static_cast<uint16_t>(crc);
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint16_t before = tables[k - 1][b];
      tables[k][b] = static_cast<uint16_t>((before >> 8) ^ tables[0][before & 0xFF]);
    }
  }
  return tables;
}
constexpr LameCrcTables kLameCrc = MakeLameCrcTables();

// Bytes of Layer III side information after the header, where the Xing tag
// stands.
size_t SideInformationSize(uint32_t header) {
  bool mono = MpegChannelMode(header) == kMpegChannelModeMono;
  if (MpegVersionId(header) == kMpegVersion1) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

// LAME's encoder string: printable characters, the blanks and NULs that pad
// it taken off; empty when it holds anything else.
void ReadEncoderString(const uint8_t* p, LameTag* lame) {
  static_assert(sizeof lame->encoder / sizeof lame->encoder[0] == kLameEncoderSize,
                "the string's units");
  size_t n = kLameEncoderSize;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return;
    lame->encoder[i] = p[i];
  }
  lame->encoderLength = n;
}

void ReadLameTag(const uint8_t* frame, size_t available, size_t at, LameTag* lame) {
  if (at > available || available - at < kLameSize) return;
  const uint8_t* p = frame + at;
  ReadEncoderString(p, lame);
  if (lame->encoderLength == 0) return;
  lame->present = true;
  lame->delay = (static_cast<uint32_t>(p[kLameDelayOffset]) << 4) | (p[kLameDelayOffset + 1] >> 4);
  lame->padding =
      (static_cast<uint32_t>(p[kLameDelayOffset + 1] & 0x0F) << 8) | p[kLameDelayOffset + 2];
  lame->valid = LameTagCrc(frame, at + kLameCrcOffset) == LoadU16BE(p + kLameCrcOffset);
}

void ReadXingTag(const uint8_t* frame, size_t available, FirstFrameTags* tags) {
  const size_t at = kMpegAudioHeaderSize + SideInformationSize(LoadU32BE(frame));
  if (at > available || available - at < 8) return;
  uint32_t name = LoadU32BE(frame + at);
  if (name != kTagXing && name != kTagInfo) return;
  XingTag& xing = tags->xing;
  xing.present = true;
  xing.info = name == kTagInfo;
  uint32_t flags = LoadU32BE(frame + at + 4);
  size_t pos = at + 8;
  auto field = [&](uint32_t* value) {
    if (available - pos < 4) return false;
    *value = LoadU32BE(frame + pos);
    pos += 4;
    return true;
  };
  if ((flags & kXingHasFrames) != 0) xing.hasFrames = field(&xing.frames);
  if ((flags & kXingHasBytes) != 0) xing.hasBytes = field(&xing.bytes);
  if ((flags & kXingHasToc) != 0) pos += kXingTocSize;
  if ((flags & kXingHasQuality) != 0) pos += 4;
  ReadLameTag(frame, available, pos, &tags->lame);
}

void ReadVbriTag(const uint8_t* frame, size_t available, VbriTag* vbri) {
  if (available < kVbriOffset || available - kVbriOffset < kVbriSize) return;
  const uint8_t* p = frame + kVbriOffset;
  if (LoadU32BE(p) != kTagVbri) return;
  vbri->present = true;
  vbri->bytes = LoadU32BE(p + kVbriBytesOffset);
  vbri->frames = LoadU32BE(p + kVbriFramesOffset);
}

}  // namespace

FirstFrameTags ReadFirstFrameTags(const uint8_t* frame, size_t available) {
  FirstFrameTags tags;
  if (frame == nullptr || available < kMpegAudioHeaderSize) return tags;
  ReadXingTag(frame, available, &tags);
  if (!tags.xing.present) ReadVbriTag(frame, available, &tags.vbri);
  return tags;
}

uint16_t LameTagCrc(const uint8_t* bytes, size_t n) {
  uint32_t crc = 0;
  size_t i = 0;
  // Four bytes a step: the two that meet the 16-bit register, then the two
  // after them, each by the table of the zero bytes that follow it.
  for (; n - i >= 4; i += 4) {
    const uint32_t x = crc ^ bytes[i] ^ (uint32_t{bytes[i + 1]} << 8);
    crc = kLameCrc[3][x & 0xFF] ^ kLameCrc[2][x >> 8] ^ kLameCrc[1][bytes[i + 2]] ^
          kLameCrc[0][bytes[i + 3]];
  }
  for (; i < n; ++i) crc = (crc >> 8) ^ kLameCrc[0][(crc ^ bytes[i]) & 0xFF];
  return static_cast<uint16_t>(crc);
}

}  // namespace klarvo
