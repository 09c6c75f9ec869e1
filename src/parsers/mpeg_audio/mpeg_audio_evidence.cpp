#include "parsers/mpeg_audio/mpeg_audio_evidence.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "parsers/mpeg_audio/id3_tags.h"
#include "parsers/mpeg_audio/mpeg_audio_frame.h"
#include "parsers/mpeg_audio/trailing_tags.h"

namespace klarvo {
namespace {

// Start codes an MPEG system stream begins with: pack header, system
// header, video sequence header.
constexpr uint8_t kStartCodePrefix[3] = {0x00, 0x00, 0x01};
constexpr uint8_t kSystemStartCodes[] = {0xBA, 0xBB, 0xB3};

// Transport packets: the sync byte, the packet sizes (plain, with a 4-byte
// time code in front, with 16 bytes of error correction after), and where
// the first sync byte stands (after the time code in 192-byte packets).
constexpr uint8_t kTransportSync = 0x47;
constexpr size_t kPacketSizes[] = {188, 192, 204};
constexpr size_t kFirstSyncOffsets[] = {0, 4};
constexpr size_t kSyncPositions = 5;
// Fewer than two sync bytes prove nothing.
constexpr size_t kLeastSyncPositions = 2;
static_assert(kMpegSystemSignatureSpan ==
                  kFirstSyncOffsets[1] + (kSyncPositions - 1) * kPacketSizes[2] + 1,
              "the last sync byte looked at");

// A chain of frames at its longest fits in this: four Layer II frames at
// 384 kbit/s and 32 kHz are 4 * 1729 bytes, a Layer III frame at 320 kbit/s
// and 32 kHz 1441 bytes.
constexpr uint32_t kChainBlockSize = 16384;

bool TransportSyncAt(const uint8_t* head, size_t n, size_t first, size_t packet) {
  size_t found = 0;
  for (size_t k = 0; k < kSyncPositions; ++k) {
    size_t at = first + k * packet;
    if (at >= n) break;
    if (head[at] != kTransportSync) return false;
    ++found;
  }
  return found >= kLeastSyncPositions;
}

}  // namespace

FrameChain WalkFrameChain(const uint8_t* bytes, size_t length, size_t at) {
  FrameChain chain;
  if (at > length || length - at < kMpegAudioHeaderSize || !IsMpegAudioHeader(bytes + at)) {
    return chain;
  }
  const uint32_t first = LoadU32BE(bytes + at);
  size_t pos = at;
  while (chain.frames < kChainFrames) {
    if (length - pos < kMpegAudioHeaderSize) {
      chain.reachesEnd = true;
      break;
    }
    uint32_t header = LoadU32BE(bytes + pos);
    if (!IsMpegAudioHeader(bytes + pos) || !SameMpegAudioStream(header, first)) break;
    ++chain.frames;
    // An accepted header always has a length of at least 24 bytes (Layer
    // III at 8 kbit/s and 24 kHz), so the walk moves forward.
    uint32_t frameLength = FrameLength(header);
    if (frameLength > length - pos) {
      chain.reachesEnd = true;  // the last frame is cut by the end
      break;
    }
    pos += frameLength;
  }
  return chain;
}

bool IsFrameChainEvidence(const FrameChain& chain, bool atAudioStart, bool afterTag,
                          bool dataEnds) {
  if (chain.frames >= kChainFrames) return true;
  if (!atAudioStart || chain.frames < kShortChainFrames) return false;
  return afterTag || (dataEnds && chain.reachesEnd);
}

bool StartsWithMpegSystemSignature(const uint8_t* head, size_t n) {
  if (n >= 4 && std::equal(kStartCodePrefix, kStartCodePrefix + 3, head) &&
      std::find(std::begin(kSystemStartCodes), std::end(kSystemStartCodes), head[3]) !=
          std::end(kSystemStartCodes)) {
    return true;
  }
  for (size_t first : kFirstSyncOffsets) {
    for (size_t packet : kPacketSizes) {
      if (TransportSyncAt(head, n, first, packet)) return true;
    }
  }
  return false;
}

bool StartsWithMpegAudio(ByteReader* reader) {
  uint8_t head[kMpegAudioHeaderSize] = {};
  if (!reader->Seek(0, kSeekBegin) || reader->ReadBytes(head, sizeof head) != sizeof head) {
    return false;
  }
  // Without a tag the audio starts at the first byte.
  uint64_t audioStart = 0;
  bool tagged = head[0] == 'I' && head[1] == 'D' && head[2] == '3';
  if (tagged && !FindId3v2TagsEnd(reader, &audioStart)) return false;
  if (!tagged && !IsMpegAudioHeader(head)) return false;

  TrailingTags trailing = FindTrailingTags(reader, audioStart);
  if (trailing.audioEnd <= audioStart) return false;
  uint64_t available = trailing.audioEnd - audioStart;
  auto n = static_cast<uint32_t>(std::min<uint64_t>(available, kChainBlockSize));
  std::unique_ptr<uint8_t[]> block(new uint8_t[n]);
  if (!reader->Seek(static_cast<int64_t>(audioStart), kSeekBegin)) return false;
  uint32_t got = reader->ReadBytes(block.get(), n);
  FrameChain chain = WalkFrameChain(block.get(), got, 0);
  return IsFrameChainEvidence(chain, true, tagged, got == available);
}

}  // namespace klarvo
