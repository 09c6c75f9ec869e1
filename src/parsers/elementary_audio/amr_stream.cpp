#include "parsers/elementary_audio/amr_stream.h"

#include <cstring>

#include "io/byte_reader.h"
#include "parsers/elementary_audio/frame_walk.h"

namespace klarvo {
namespace {

struct AmrMagic {
  const char* text;
  bool wideband;
  bool multichannel;  // a 32-bit channel description follows
};

constexpr AmrMagic kAmrMagics[] = {
    {"#!AMR\n", false, false},
    {"#!AMR-WB\n", true, false},
    {"#!AMR_MC1.0\n", false, true},
    {"#!AMR-WB_MC1.0\n", true, true},
};

// Speech bits of each frame type, -1 where the storage format defines no
// frame: AMR 4.75 to 12.2 kbit/s, SID, three SID types of other codecs,
// three reserved types, no data.
constexpr int kAmrFrameBits[16] = {95, 103, 118, 134, 148, 159, 204, 244,
                                   39, -1,  -1,  -1,  -1,  -1,  -1,  0};
// AMR-WB 6.60 to 23.85 kbit/s, SID, four reserved types, speech lost, no
// data.
constexpr int kAmrWbFrameBits[16] = {132, 177, 253, 285, 317, 365, 397, 461,
                                     477, 40,  -1,  -1,  -1,  -1,  0,   0};

// The header byte: a zero padding bit, four bits of frame type, the quality
// bit, two zero padding bits.
constexpr uint8_t kHeaderPaddingBits = 0x83;
constexpr uint32_t kFrameTypeShift = 3;
constexpr uint32_t kFrameTypeMask = 0x0F;

// The channel description of the multi-channel forms: 28 reserved bits and
// the channel count.
constexpr uint32_t kChannelDescriptionSize = 4;
constexpr uint32_t kChannelCountMask = 0x0F;

constexpr uint32_t kFramesPerSecond = 50;
constexpr uint32_t kNarrowbandRate = 8000;
constexpr uint32_t kWidebandRate = 16000;

// Counts the frame blocks (one frame per channel) from offset over at most
// kFrameScanLimit bytes. Samples are counted at the stream's rate.
FrameWalk WalkAmrFrames(FrameWindow* window, uint64_t offset, bool wideband, uint32_t channels) {
  FrameWalk walk;
  const uint64_t first = offset;
  const uint32_t samplesPerFrame = (wideband ? kWidebandRate : kNarrowbandRate) / kFramesPerSecond;
  // The bytes the window holds from held_start on: frame headers inside
  // them are read in place, one Peek a window.
  const uint8_t* held = nullptr;
  uint64_t held_start = 0;
  uint64_t held_size = 0;
  while (walk.bytes < kFrameScanLimit) {
    uint64_t block = offset;
    for (uint32_t channel = 0; channel < channels; ++channel) {
      if (held == nullptr || block < held_start || block - held_start >= held_size) {
        held = window->PeekHeld(block, &held_size);
        held_start = block;
      }
      if (held == nullptr) {
        walk.complete = true;  // the end of the data, or a block cut short by it
        return walk;
      }
      const uint8_t* header = held + (block - held_start);
      int size = AmrFrameDataSize(wideband, (header[0] >> kFrameTypeShift) & kFrameTypeMask);
      if ((header[0] & kHeaderPaddingBits) != 0 || size < 0) {
        walk.complete = IsTrailingTag(window, block);
        return walk;
      }
      ++block;
      if (static_cast<uint64_t>(size) > window->End() - block) {
        walk.complete = true;
        return walk;
      }
      block += static_cast<uint64_t>(size);
    }
    offset = block;
    ++walk.frames;
    walk.samples += samplesPerFrame;
    walk.bytes = offset - first;
  }
  return walk;
}

}  // namespace

int AmrFrameDataSize(bool wideband, uint32_t frameType) {
  if (frameType > 15) return -1;
  int bits = wideband ? kAmrWbFrameBits[frameType] : kAmrFrameBits[frameType];
  return bits < 0 ? -1 : (bits + 7) / 8;
}

bool ReadAmrStream(FrameWindow* window, uint64_t start, ElementaryStream* stream) {
  const AmrMagic* magic = nullptr;
  for (const AmrMagic& candidate : kAmrMagics) {
    auto n = static_cast<uint32_t>(std::strlen(candidate.text));
    const uint8_t* p = window->Peek(start, n);
    if (p != nullptr && std::memcmp(p, candidate.text, n) == 0) {
      magic = &candidate;
      start += n;
      break;
    }
  }
  if (magic == nullptr) return false;
  uint32_t channels = 1;
  if (magic->multichannel) {
    const uint8_t* p = window->Peek(start, kChannelDescriptionSize);
    if (p == nullptr) return false;
    channels = LoadU32BE(p) & kChannelCountMask;
    if (channels == 0) return false;
    start += kChannelDescriptionSize;
  }

  const uint32_t rate = magic->wideband ? kWidebandRate : kNarrowbandRate;
  FrameWalk walk = WalkAmrFrames(window, start, magic->wideband, channels);
  stream->subtype = KVO_SUBTYPE_AMR;
  stream->codecName = magic->wideband ? u"AMR-WB" : u"AMR";
  stream->codecId = magic->wideband ? u"sawb" : u"samr";
  stream->sampleRate = rate;
  stream->channels = static_cast<uint16_t>(channels);
  stream->bitrate = WalkBitrate(walk, rate);
  stream->hasDuration = true;
  stream->durationMs = WalkDurationMs(walk, rate, window->End() - start);
  return true;
}

}  // namespace klarvo
