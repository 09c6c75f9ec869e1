// What makes data MPEG audio: a chain of frames, each header where the
// previous frame's length ends, all of one version, layer and sample rate.
// A single header or a pair of them turns up in any large binary by
// chance; four in a row do not. Shorter chains count where something else
// vouches for them: a complete ID3v2 tag just before them, or the end of
// the data right after them (a file of two or three frames).
#ifndef KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_EVIDENCE_H
#define KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_EVIDENCE_H

#include <cstddef>
#include <cstdint>

#include "io/byte_reader.h"

namespace klarvo {

// Frames a chain needs on its own, and behind a complete ID3v2 tag or up to
// the end of the data.
constexpr uint32_t kChainFrames = 4;
constexpr uint32_t kShortChainFrames = 2;

struct FrameChain {
  uint32_t frames = 0;      // headers in the chain, at most kChainFrames
  bool reachesEnd = false;  // the chain ran to the end of the bytes
};

// Walks the chain that starts with the header at offset at, up to
// kChainFrames headers.
FrameChain WalkFrameChain(const uint8_t* bytes, size_t length, size_t at);

// Whether a chain proves MPEG audio. atAudioStart: it begins where the
// audio begins (at the start of the file or right after its ID3v2 tags);
// afterTag: a complete ID3v2 tag precedes that point; dataEnds: the bytes
// walked run to the end of the audio, so that reaching their end is the
// end of the file's audio.
bool IsFrameChainEvidence(const FrameChain& chain, bool atAudioStart, bool afterTag, bool dataEnds);

// True when the bytes begin like an MPEG program or transport stream: a
// pack, system or sequence header start code, or the transport sync byte
// at five packet starts in a row (188, 192 or 204 bytes apart; every packet
// start the bytes hold when they hold fewer). An MPEG audio file never
// begins so.
bool StartsWithMpegSystemSignature(const uint8_t* head, size_t n);
// The bytes StartsWithMpegSystemSignature looks at, at most: the fifth sync
// byte of 204-byte packets after a 4-byte time code. Its answer is the same
// for every n from this one on.
constexpr size_t kMpegSystemSignatureSpan = 4 + 4 * 204 + 1;

// True when the data from the reader's start is MPEG audio whose chain of
// frames begins right at its audio start (at offset 0, or after the ID3v2
// tags), so that no other family is to read it. Reads little more than the
// first frames; the reader's position afterwards is not defined.
bool StartsWithMpegAudio(ByteReader* reader);

}  // namespace klarvo

#endif
