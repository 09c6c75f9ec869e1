#include "parsers/mpeg_audio/mpeg_audio_parser.h"

#include <algorithm>
#include <memory>

#include "api/executable_probe.h"
#include "model/fourcc.h"
#include "model/numeric.h"
#include "model/property_ids.h"
#include "parsers/mpeg_audio/first_frame_tags.h"
#include "parsers/mpeg_audio/id3_tags.h"
#include "parsers/mpeg_audio/mpeg_audio_evidence.h"
#include "parsers/mpeg_audio/mpeg_audio_frame.h"
#include "parsers/mpeg_audio/trailing_tags.h"

namespace klarvo {
namespace {

// The stretch of audio the first frame is looked for in, read at once.
constexpr uint32_t kAudioBlockSize = 512000;
// The starts of it looked at first: four frames at 320 kbit/s and then at
// the largest Layer II sizes fit in them.
constexpr uint32_t kFirstLookSize = 4096;
constexpr uint32_t kHeadLookSize = 16384;
static_assert(kFirstLookSize >= kMpegSystemSignatureSpan,
              "a start of the block shows a system stream's signature as the block does");

// Layer sub-types (property 2).
constexpr uint32_t kSubtypeLayer1 = 400;
constexpr uint32_t kSubtypeLayer2 = 401;
constexpr uint32_t kSubtypeLayer3 = 402;

// Samples each frame holds: 384 in Layer I, 1152 in Layer II, and in
// Layer III 1152 for MPEG-1 and 576 at the lower sampling frequencies.
uint32_t SamplesPerFrame(uint32_t header) { return MpegAudioLengthCoefficient(header) * 8; }

// The codec identifiers, by layer.
const char16_t* MpegAudioCodecId(uint32_t header) {
  switch (MpegLayer(header)) {
    case kMpegLayer1: return u"mp1";
    case kMpegLayer2: return u"mp2";
    default: return u"mp3";
  }
}

uint32_t LayerSubtype(uint32_t header) {
  switch (MpegLayer(header)) {
    case kMpegLayer1: return kSubtypeLayer1;
    case kMpegLayer2: return kSubtypeLayer2;
    default: return kSubtypeLayer3;
  }
}

}  // namespace

MpegAudioParser::MpegAudioParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store) {
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_MPEG_AUDIO);
  store_->SetInt32(prop::kSeekable, 1);
  store_->SetInt32(prop::kHasVideo, 0);
  store_->SetInt32(prop::kHasAudio, 1);
}

bool MpegAudioParser::FindFirstFrame(const uint8_t* block, size_t length, uint32_t* frameLength,
                                     size_t* chainStart) {
  if (length <= kMpegAudioHeaderSize) return false;
  size_t s = 0;
  size_t runStart = 0;
  bool first = true;
  do {
    uint32_t candidateLength = 0;
    int64_t found = FindSync(block + s, length - s, &candidateLength);
    if (found < 0) return false;
    if (first) audio_start_ += static_cast<uint64_t>(found);
    size_t at = s + static_cast<size_t>(found);
    // Candidates each found where the previous one's frame ends form one
    // run; a gap starts a new one.
    if (first || found != 0) runStart = at;
    uint32_t header = LoadU32BE(block + at);
    if (header == first_header_) {
      *frameLength = candidateLength;
      if (chainStart != nullptr) *chainStart = runStart;
      return true;
    }
    first = false;
    first_header_ = header;
    // An accepted header always has a bit rate and a sample rate, so its
    // frame length is at least 24 bytes and the search moves forward.
    if (candidateLength > length - at) return false;
    s = at + candidateLength;
  } while (length - s > kMpegAudioHeaderSize);
  return false;
}

MpegAudioParser::ChainSearch MpegAudioParser::FindFrameChain(const uint8_t* block, size_t length,
                                                             bool whole, bool afterTag,
                                                             bool dataEnds, size_t* streamOffset) {
  const uint64_t blockStart = audio_start_;
  // Every way a search below fails or stays short of the evidence runs into
  // the end of the bytes: over a start of the block that decides nothing.
  constexpr ChainSearch kNeedMore = ChainSearch::kNeedMore;
  // The first pair of identical headers, as it has always been found, is
  // kept when a chain runs through it.
  uint32_t frameLength = 0;
  size_t chainStart = 0;
  if (FindFirstFrame(block, length, &frameLength, &chainStart)) {
    FrameChain chain = WalkFrameChain(block, length, chainStart);
    if (chain.frames < kChainFrames && chain.reachesEnd && !whole) return kNeedMore;
    if (IsFrameChainEvidence(chain, chainStart == 0, afterTag, dataEnds)) {
      *streamOffset = chainStart;
      return ChainSearch::kFound;
    }
  } else if (!whole) {
    return kNeedMore;
  }
  // Otherwise the stream is the first chain (bit rates and padding may
  // change from frame to frame, so its headers need not be identical).
  audio_start_ = blockStart;
  for (size_t at = 0; length - at >= kMpegAudioHeaderSize; ++at) {
    int64_t found = FindSync(block + at, length - at, nullptr);
    if (found < 0) break;
    at += static_cast<size_t>(found);
    FrameChain chain = WalkFrameChain(block, length, at);
    if (chain.frames < kChainFrames && chain.reachesEnd && !whole) return kNeedMore;
    if (IsFrameChainEvidence(chain, at == 0, afterTag, dataEnds)) {
      first_header_ = LoadU32BE(block + at);
      audio_start_ = blockStart + at;
      *streamOffset = at;
      return ChainSearch::kFound;
    }
  }
  return whole ? ChainSearch::kAbsent : kNeedMore;
}

void MpegAudioParser::ReadVbriDuration(const VbriTag& vbri, uint64_t audioBytes) {
  uint32_t rate = MpegAudioSampleRate(first_header_);
  double samplesPerFrame = rate >= 32000 ? 1152.0 : 576.0;
  // Held in single precision, as the duration always has been for VBRI.
  float seconds = static_cast<float>(samplesPerFrame * vbri.frames / rate);
  uint32_t bitrate = 0;
  uint32_t milliseconds = 0;
  if (vbri.frames != 0) {
    bitrate = DoubleToUInt32(static_cast<double>(audioBytes) * 8.0 / seconds);
    milliseconds = DoubleToUInt32(static_cast<double>(seconds) * 1000.0);
  }
  store_->SetUInt32(prop::kAudioBitrate, bitrate);
  store_->SetUInt32(prop::kDuration, milliseconds);
}

bool MpegAudioParser::ReadXingDuration(const XingTag& xing, const LameTag& lame,
                                       uint32_t streamHeader, uint64_t audioBytes) {
  if (xing.frames == 0) return false;
  const uint32_t rate = MpegAudioSampleRate(first_header_);
  double size = xing.bytes != 0 ? static_cast<double>(xing.bytes) : static_cast<double>(audioBytes);
  uint32_t bitrate =
      DoubleToUInt32(size / xing.frames * rate / MpegAudioLengthCoefficient(first_header_));
  // A constant bit rate ("Info") is the header's own; a variable one the
  // average.
  if (!xing.info) store_->SetUInt32(prop::kAudioBitrate, bitrate);
  // The samples of the frames, less what LAME says it added before and
  // after the sound; without a trusted LAME tag, the byte count over the
  // average bit rate, or the frames alone.
  const uint64_t samples = uint64_t{xing.frames} * SamplesPerFrame(streamHeader);
  const uint64_t added = uint64_t{lame.delay} + lame.padding;
  if (lame.valid && samples > added) {
    store_->SetUInt32(prop::kDuration, static_cast<uint32_t>((samples - added) * 1000 / rate));
  } else if (bitrate != 0 && xing.hasBytes) {
    store_->SetUInt32(prop::kDuration,
                      static_cast<uint32_t>(uint64_t{xing.bytes} * 8000 / bitrate));
  } else {
    store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(samples * 1000 / rate));
  }
  return true;
}

void MpegAudioParser::SetConstantBitrateDuration(uint64_t audioBytes) {
  // kbit/s is bits per millisecond; an accepted header always has one.
  uint64_t kbps = MpegAudioKbps(first_header_);
  if (kbps == 0) return;
  store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(audioBytes * 8 / kbps));
}

int32_t MpegAudioParser::Parse() {
  // A Windows program can hold MPEG audio among its resources; it is never
  // an MPEG audio file. Asked first, while the file's first bytes are at
  // hand.
  if (IsPeExecutable(reader_)) return kFail;
  if (!ReadId3v2Tags(store_, reader_)) return kFail;
  audio_start_ = reader_->Tell();
  const uint64_t tagsEnd = audio_start_;
  const bool afterTag = audio_start_ > 0;
  const uint64_t size = reader_->GetSize();
  if (size <= audio_start_) return kFail;

  // The start of the audio is read before the tags at the end move the
  // reader away from the file's first bytes, which usually hold it.
  uint8_t head[kHeadLookSize];
  uint32_t asked = static_cast<uint32_t>(std::min<uint64_t>(size - audio_start_, kFirstLookSize));
  if (!reader_->Seek(static_cast<int64_t>(audio_start_), kSeekBegin)) return kFail;
  uint32_t got = reader_->ReadBytes(head, asked);
  bool sourceEnded = got < asked;

  const uint64_t audioEnd = FindTrailingTags(reader_, audio_start_).audioEnd;
  ReadId3v1Tag(store_, reader_);
  // The audio block is at most kAudioBlockSize bytes and never more than
  // the source can deliver.
  const uint64_t available = audioEnd > audio_start_ ? audioEnd - audio_start_ : 0;
  const auto room = static_cast<uint32_t>(std::min<uint64_t>(available, kAudioBlockSize));
  if (room == 0 || got == 0) return kFail;

  // The stream is looked for in a growing start of the block: the first
  // frames settle the search in nearly every file, and more is read only
  // when the search runs into the end of what it has.
  const uint8_t* block = head;
  std::unique_ptr<uint8_t[]> whole;
  size_t length = 0;
  size_t streamOffset = 0;
  for (;;) {
    length = std::min<size_t>(got, room);
    // A source that ended early would deliver no more to the whole read.
    const bool complete = length == room || sourceEnded;
    // Program and transport streams carry MPEG audio frames in their
    // packets: a file that begins like one is theirs.
    if (tagsEnd == 0 && StartsWithMpegSystemSignature(block, length)) return kFail;
    // Each search starts afresh.
    audio_start_ = tagsEnd;
    first_header_ = 0;
    ChainSearch search =
        FindFrameChain(block, length, complete, afterTag, length == available, &streamOffset);
    if (search == ChainSearch::kAbsent) return kFail;
    if (search == ChainSearch::kFound &&
        (complete || length - streamOffset >= kFirstFrameTagsSpan)) {
      break;
    }
    if (got < kHeadLookSize && got < room) {
      // The rest of the head buffer, after the bytes it holds.
      const uint32_t more = std::min<uint32_t>(kHeadLookSize, room) - got;
      if (!reader_->Seek(static_cast<int64_t>(tagsEnd + got), kSeekBegin)) return kFail;
      const uint32_t added = reader_->ReadBytes(head + got, more);
      sourceEnded = added < more;
      got += added;
    } else {
      // The whole block, read at once.
      if (!reader_->Seek(static_cast<int64_t>(tagsEnd), kSeekBegin)) return kFail;
      whole.reset(new uint8_t[room]);
      got = reader_->ReadBytes(whole.get(), room);
      if (got == 0) return kFail;
      block = whole.get();
      sourceEnded = true;
    }
  }

  StoreMpegAudioStream(store_, first_header_);
  store_->SetUInt32(prop::kContainerSubtype, LayerSubtype(first_header_));
  store_->SetString(prop::kAudioCodecId, MpegAudioCodecId(first_header_));
  store_->SetUInt32(prop::kVideoStreamCount, 0);
  store_->SetUInt32(prop::kAudioStreamCount, 1);
  store_->SetUInt32(prop::kSubtitleStreamCount, 0);

  // The stream's first frame carries the encoder's tags; the audio is what
  // lies between the tags at both ends.
  const uint8_t* first = block + streamOffset;
  const uint32_t streamHeader = LoadU32BE(first);
  FirstFrameTags tags = ReadFirstFrameTags(first, length - streamOffset);
  whole.reset();
  const uint64_t audioBytes = audioEnd - tagsEnd;
  if (tags.xing.present) {
    if (!ReadXingDuration(tags.xing, tags.lame, streamHeader, audioBytes)) {
      SetConstantBitrateDuration(audioBytes);
    }
  } else if (tags.vbri.present) {
    ReadVbriDuration(tags.vbri, audioBytes);
  } else {
    SetConstantBitrateDuration(audioBytes);
  }
  // The tags name the encoder when they do; LAME's string otherwise.
  if (tags.lame.present && store_->Lookup(prop::kEncoder) == nullptr) {
    store_->SetString(prop::kEncoder, tags.lame.encoder, tags.lame.encoderLength);
  }

  return kOk;
}

}  // namespace klarvo
