// The container parser for MPEG audio files (MPEG-1, MPEG-2 and MPEG-2.5,
// Layers I to III): the ID3 tags, the first frame proved by a chain of
// frames, and the duration from a Xing, Info or VBRI tag in the stream's
// first frame (with LAME's delay and padding when its tag checks out) or,
// at a constant bit rate, from the bytes of audio between the tags.
#ifndef KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_PARSER_H
#define KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_PARSER_H

#include <cstddef>
#include <cstdint>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/mpeg_audio/first_frame_tags.h"

namespace klarvo {

class MpegAudioParser final : public MediaParser {
 public:
  MpegAudioParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

  // Searches the block for two candidate headers with identical words, the
  // second where the first one's frame ends. Sets first_header_, moves
  // audio_start_ to the first candidate, and on success gives the confirmed
  // frame's length and, when chainStart is not null, the offset of the
  // first candidate of the run it ends (candidates each found where the
  // previous one's frame ends).
  bool FindFirstFrame(const uint8_t* block, size_t length, uint32_t* frameLength,
                      size_t* chainStart = nullptr);

 private:
  // What a search of the bytes read from the audio start tells.
  enum class ChainSearch {
    kFound,
    kAbsent,
    // The search ran into the end of bytes that are only the start of the
    // audio: more of them could change the answer.
    kNeedMore,
  };

  // Finds the stream in the length bytes read at audio_start_ (whole: they
  // are all the block holds), with first_header_ 0: the first pair of
  // identical headers when a chain of frames runs through it, else the
  // first chain. On kFound sets first_header_ and audio_start_ and gives the
  // offset in the block of the stream's first frame. Over a start of the
  // block the answer, when it is not kNeedMore, is the one the whole block
  // gives.
  ChainSearch FindFrameChain(const uint8_t* block, size_t length, bool whole, bool afterTag,
                             bool dataEnds, size_t* streamOffset);

  // The three ways to a duration, over the bytes of audio between the tags.
  // The Xing way is false when the tag counts no frame.
  void ReadVbriDuration(const VbriTag& vbri, uint64_t audioBytes);
  bool ReadXingDuration(const XingTag& xing, const LameTag& lame, uint32_t streamHeader,
                        uint64_t audioBytes);
  void SetConstantBitrateDuration(uint64_t audioBytes);

  ByteReader* reader_;
  PropertyStore* store_;
  uint32_t first_header_ = 0;
  uint64_t audio_start_ = 0;
};

}  // namespace klarvo

#endif
