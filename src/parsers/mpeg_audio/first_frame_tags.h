// The tags encoders write into the first frame of an MPEG audio stream, in
// place of audio: the Xing tag ("Xing" in variable-bit-rate streams, "Info"
// in constant-bit-rate ones) after the Layer III side information, with
// LAME's extension after it, and the VBRI tag 32 bytes after the header.
// They give the frame and byte counts that a duration needs, and LAME's the
// encoder, its delay and its padding.
#ifndef KLARVO_PARSERS_MPEG_AUDIO_FIRST_FRAME_TAGS_H
#define KLARVO_PARSERS_MPEG_AUDIO_FIRST_FRAME_TAGS_H

#include <cstddef>
#include <cstdint>

namespace klarvo {

struct XingTag {
  bool present = false;
  bool info = false;  // "Info": a constant-bit-rate stream
  bool hasFrames = false;
  bool hasBytes = false;
  uint32_t frames = 0;  // audio frames after the tag's own frame
  uint32_t bytes = 0;   // bytes of the stream, the tag's frame included
};

struct LameTag {
  bool present = false;
  // The tag's CRC-16 over the frame up to the CRC field matches: only then
  // are the delay and padding trusted.
  bool valid = false;
  // "LAME3.100", without trailing blanks: encoderLength units.
  char16_t encoder[9] = {};
  size_t encoderLength = 0;
  uint32_t delay = 0;    // samples the encoder put before the sound
  uint32_t padding = 0;  // samples after it, filling the last frame
};

struct VbriTag {
  bool present = false;
  uint32_t bytes = 0;
  uint32_t frames = 0;
};

struct FirstFrameTags {
  XingTag xing;
  LameTag lame;
  VbriTag vbri;
};

// The bytes from the header on that the tags can reach: the Xing tag after
// the longest side information with all its fields, then LAME's extension.
// ReadFirstFrameTags gives the same answer for every available count from
// this one on.
constexpr size_t kFirstFrameTagsSpan = 192;

// Reads the tags of the frame whose header is at frame; available bytes
// from there on are in memory. Each field is checked to lie inside them.
FirstFrameTags ReadFirstFrameTags(const uint8_t* frame, size_t available);

// CRC-16 with the polynomial 0x8005, bits taken least significant first,
// starting from 0: the checksum of LAME's tag.
uint16_t LameTagCrc(const uint8_t* bytes, size_t n);

}  // namespace klarvo

#endif
