#include "parsers/ogg/ogg_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "io/byte_reader.h"
#include "model/property_ids.h"
#include "parsers/codecs/flac_metadata.h"

namespace klarvo {
namespace {

// Signatures of the header packets after the identification packet.
constexpr char kVorbisComment[] = "\x03vorbis";
constexpr char kVorbisSetup[] = "\x05vorbis";
constexpr char kOpusTags[] = "OpusTags";
constexpr char kTheoraComment[] = "\x81theora";
// Identification packets of streams that are counted but not followed.
constexpr char kKateSignature[] = "\x80kate\0\0\0";
constexpr char kSkeletonSignature[] = "fishead\0";

// FLAC in Ogg: 0x7F "FLAC", the mapping version (1.0), the number of
// header packets that follow (0: not known), "fLaC" and the STREAMINFO
// block with its header.
constexpr char kFlacMappingSignature[] =
    "\x7F"
    "FLAC";
constexpr char kFlacMarker[] = "fLaC";
constexpr size_t kFlacMappingCountOffset = 7;
constexpr size_t kFlacMarkerOffset = 9;
constexpr size_t kFlacStreamInfoHeaderOffset = 13;
constexpr size_t kFlacMappingSize =
    kFlacStreamInfoHeaderOffset + codecs::kFlacBlockHeaderSize + codecs::kFlacStreamInfoSize;
constexpr uint8_t kFlacMappingMajorVersion = 1;
// A FLAC frame starts with the sync code's first byte; a metadata block
// header never does (its type would be the forbidden 127).
constexpr uint8_t kFlacFrameSyncByte = 0xFF;

// Header packets of each codec, the identification packet included.
constexpr uint32_t kVorbisHeaderPackets = 3;
constexpr uint32_t kTheoraHeaderPackets = 3;
constexpr uint32_t kOpusHeaderPackets = 2;
constexpr uint32_t kSpeexHeaderPackets = 2;
// A Speex header may announce further header packets; more than this many
// is a damaged count, and the stream would never leave its headers.
constexpr uint32_t kMaxSpeexExtraHeaders = 16;

// Bytes kept of an audio or video packet: enough for the Vorbis mode, the
// Opus table of contents and a FLAC frame header.
constexpr size_t kDataPacketPrefix = 16;

template <size_t N>
bool StartsWith(const uint8_t* data, size_t size, const char (&signature)[N]) {
  return size >= N - 1 && std::memcmp(data, signature, N - 1) == 0;
}

OggStreamFormat IdentifyFlac(const uint8_t* packet, size_t size) {
  OggStreamFormat format;
  if (size < kFlacMappingSize || !StartsWith(packet, size, kFlacMappingSignature) ||
      packet[5] != kFlacMappingMajorVersion ||
      std::memcmp(packet + kFlacMarkerOffset, kFlacMarker, 4) != 0) {
    return format;
  }
  codecs::FlacBlockHeader block = codecs::ReadFlacBlockHeader(packet + kFlacStreamInfoHeaderOffset);
  codecs::FlacStreamInfo info;
  const uint8_t* body = packet + kFlacStreamInfoHeaderOffset + codecs::kFlacBlockHeaderSize;
  if (block.type != codecs::kFlacStreamInfo ||
      !codecs::ReadFlacStreamInfo(body, codecs::kFlacStreamInfoSize, &info)) {
    return format;
  }
  format.codec = OggCodec::kFlac;
  format.sampleRate = info.sampleRate;
  format.channels = info.channels;
  format.bitsPerSample = info.bitsPerSample;
  uint32_t count = LoadU16BE(packet + kFlacMappingCountOffset);
  format.headerPackets = count == 0 ? 0 : count + 1;
  return format;
}

bool TheoraBefore321(const codecs::TheoraIdentification& theora) {
  if (theora.versionMinor != 2) return theora.versionMinor < 2;
  return theora.versionRevision < 1;
}

}  // namespace

OggStreamFormat IdentifyOggStream(const uint8_t* packet, size_t size) {
  OggStreamFormat format;
  codecs::VorbisIdentification vorbis;
  codecs::OpusHead opus;
  codecs::SpeexHeader speex;
  if (codecs::ReadVorbisIdentification(packet, size, &vorbis)) {
    format.codec = OggCodec::kVorbis;
    format.sampleRate = vorbis.sampleRate;
    format.channels = vorbis.channels;
    format.nominalBitrate = vorbis.bitrateNominal > 0 ? vorbis.bitrateNominal : 0;
    format.vorbisBlockSize0 = vorbis.blockSize0;
    format.vorbisBlockSize1 = vorbis.blockSize1;
    format.headerPackets = kVorbisHeaderPackets;
  } else if (codecs::ReadOpusHead(packet, size, &opus)) {
    format.codec = OggCodec::kOpus;
    format.sampleRate = codecs::kOpusGranuleRate;
    format.channels = opus.channels;
    format.preSkip = opus.preSkip;
    format.headerPackets = kOpusHeaderPackets;
  } else if (codecs::ReadSpeexHeader(packet, size, &speex)) {
    format.codec = OggCodec::kSpeex;
    format.sampleRate = speex.sampleRate;
    format.channels = static_cast<uint16_t>(std::min<uint32_t>(speex.channels, 0xFFFF));
    format.nominalBitrate = speex.bitrate > 0 ? speex.bitrate : 0;
    uint64_t samples = uint64_t{speex.frameSize} * speex.framesPerPacket;
    format.speexSamplesPerPacket = samples <= 0xFFFFFFFFu ? static_cast<uint32_t>(samples) : 0;
    format.headerPackets =
        kSpeexHeaderPackets + std::min(speex.extraHeaders, kMaxSpeexExtraHeaders);
  } else if (codecs::ReadTheoraIdentification(packet, size, &format.theora)) {
    format.codec = OggCodec::kTheora;
    format.nominalBitrate = format.theora.nominalBitrate;
    format.headerPackets = kTheoraHeaderPackets;
  } else if (StartsWith(packet, size, kFlacMappingSignature)) {
    format = IdentifyFlac(packet, size);
  } else if (StartsWith(packet, size, kKateSignature)) {
    format.codec = OggCodec::kKate;
  } else if (StartsWith(packet, size, kSkeletonSignature)) {
    format.codec = OggCodec::kSkeleton;
  }
  return format;
}

OggStreamKind KindOf(OggCodec codec) {
  switch (codec) {
    case OggCodec::kVorbis:
    case OggCodec::kOpus:
    case OggCodec::kFlac:
    case OggCodec::kSpeex: return OggStreamKind::kAudio;
    case OggCodec::kTheora: return OggStreamKind::kVideo;
    case OggCodec::kKate: return OggStreamKind::kSubtitle;
    default: return OggStreamKind::kOther;
  }
}

OggStream::OggStream(uint32_t serial, const OggStreamFormat& format)
    : serial_(serial), format_(format) {}

bool OggStream::Followed() const {
  OggStreamKind kind = KindOf(format_.codec);
  return kind == OggStreamKind::kAudio || kind == OggStreamKind::kVideo;
}

bool OggStream::Settled() const {
  return !Followed() || ended_ || broken_ || (headers_done_ && start_.has_value());
}

void OggStream::AddPage(const OggPage& page) {
  if (!Followed() || ended_) return;
  const OggPageHeader& header = page.header;
  // A gap in the page sequence: the packet being joined lost its middle.
  if (next_sequence_ && header.sequence != *next_sequence_) {
    packet_open_ = false;
    if (!Settled()) broken_ = true;
  }
  next_sequence_ = header.sequence + 1;
  if ((header.flags & kOggContinued) != 0) {
    // The continuation of a packet whose start was lost is passed over.
    if (!packet_open_) skipping_ = true;
  } else if (packet_open_) {
    // The packet that should have continued here never ends.
    packet_open_ = false;
    if (!Settled()) broken_ = true;
  }
  if (!packet_open_) {
    packet_.clear();
    packet_size_ = 0;
  }

  // A packet that begins on this page is read from the page's body where
  // it ends on it, and copied into packet_ only when it runs on into the
  // next page.
  size_t at = 0;
  bool data_completed = false;
  bool local = false;
  size_t local_begin = 0;
  for (size_t i = 0; i < header.segments; ++i) {
    size_t length = page.lacing[i];
    if (!skipping_) {
      if (!local && packet_size_ == 0 && page.body != nullptr) {
        local = true;
        local_begin = at;
      }
      // A page without its body has nothing the stream keeps.
      if (!local)
        Append(page.body != nullptr ? page.body + at : nullptr, length, page.bodySize - at);
    }
    at += length;
    // A lacing value below 255 ends the packet.
    if (length < 255) {
      if (local) {
        const uint8_t* packet = page.body + local_begin;
        const size_t size = at - local_begin;
        if (CompletePacket(packet, std::min(size, LimitOf(packet, size)), size, nullptr)) {
          data_completed = true;
        }
      } else if (!skipping_ &&
                 CompletePacket(packet_.data(), packet_.size(), packet_size_,
                                packet_role_ == PacketRole::kComments ? block_.get() : nullptr)) {
        data_completed = true;
      }
      local = false;
      skipping_ = false;
      packet_open_ = false;
      packet_.clear();
      packet_size_ = 0;
    } else {
      packet_open_ = true;
    }
  }
  if (local) Append(page.body + local_begin, at - local_begin, page.bodySize - local_begin);

  if (data_completed && !start_ && !broken_ && header.granule != kOggNoGranule) {
    std::optional<uint64_t> units = Units(header.granule);
    // Without the packets' lengths the stream is taken to start at 0, as
    // nearly every stream does.
    if (units) start_ = pending_known_ && *units > pending_units_ ? *units - pending_units_ : 0;
  }
  if ((header.flags & kOggLastPage) != 0) ended_ = true;
}

bool OggStream::NeedsBody(const OggPageHeader& header, const uint8_t* lacing) const {
  if (Settled()) return false;
  bool continues =
      (header.flags & kOggContinued) != 0 && next_sequence_ && header.sequence == *next_sequence_;
  if (!continues || !packet_open_ || skipping_ || packet_.size() < packet_limit_) return true;
  for (size_t i = 0; i < header.segments; ++i) {
    if (lacing[i] < 255) return true;
  }
  // Every segment continues the packet: the body is needed only for bytes
  // of its comment block that the block's reader does not pass over.
  if (packet_role_ != PacketRole::kComments || block_ == nullptr) return false;
  size_t offset = 0;
  return BlockPart(size_t{255} * header.segments, &offset) > block_->Skippable();
}

OggStream::PacketRole OggStream::RoleOf(const uint8_t* bytes, size_t length, size_t* limit,
                                        size_t* block_begin, size_t* block_end) const {
  *block_begin = 0;
  *block_end = kMaxOggHeaderPacketBytes;
  // The identification packet was read from the first page already.
  if (packets_ == 0) {
    *limit = 0;
    return PacketRole::kNone;
  }
  *limit = kDataPacketPrefix;
  if (length == 0 || bytes == nullptr || !IsHeaderPacket(packets_, bytes)) {
    return PacketRole::kPrefix;
  }
  // A header packet's signature lies in its first segment: a segment that
  // does not end the packet is 255 bytes long.
  size_t signature = 0;
  bool comments = false;
  switch (format_.codec) {
    case OggCodec::kVorbis:
      if (StartsWith(bytes, length, kVorbisSetup)) {
        *limit = kMaxVorbisSetupBytes;
        return PacketRole::kWhole;
      }
      comments = StartsWith(bytes, length, kVorbisComment);
      signature = sizeof kVorbisComment - 1;
      break;
    case OggCodec::kOpus:
      comments = StartsWith(bytes, length, kOpusTags);
      signature = sizeof kOpusTags - 1;
      break;
    case OggCodec::kTheora:
      comments = StartsWith(bytes, length, kTheoraComment);
      signature = sizeof kTheoraComment - 1;
      break;
    case OggCodec::kSpeex: comments = packets_ == 1; break;
    case OggCodec::kFlac:
      if (length >= codecs::kFlacBlockHeaderSize && !HasComments()) {
        codecs::FlacBlockHeader block = codecs::ReadFlacBlockHeader(bytes);
        comments = block.type == codecs::kFlacVorbisComment;
        signature = codecs::kFlacBlockHeaderSize;
        *block_end = std::min<size_t>(kMaxOggHeaderPacketBytes, signature + block.length);
      }
      break;
    default: break;
  }
  if (!comments || !keeps_tags_) return PacketRole::kPrefix;
  *limit = kMaxOggHeaderPacketBytes;
  *block_begin = signature;
  return PacketRole::kComments;
}

size_t OggStream::LimitOf(const uint8_t* bytes, size_t length) const {
  // Once the headers are done, every packet is audio or video.
  if (headers_done_ && packets_ != 0) return kDataPacketPrefix;
  size_t limit = 0;
  size_t block_begin = 0;
  size_t block_end = 0;
  RoleOf(bytes, length, &limit, &block_begin, &block_end);
  return limit;
}

void OggStream::StartPacket(const uint8_t* bytes, size_t length, size_t page_left) {
  packet_role_ = RoleOf(bytes, length, &packet_limit_, &block_begin_, &block_end_);
  if (packet_role_ == PacketRole::kComments) {
    // The block goes to its reader; the packet keeps its first bytes only.
    packet_limit_ = kDataPacketPrefix;
    block_ = std::make_unique<codecs::VorbisCommentReader>();
    block_->SkipTagsHeldBy(tag_store_);
  }
  // Room for what the page holds of it at once.
  if (bytes != nullptr && packet_limit_ != 0) packet_.reserve(std::min(packet_limit_, page_left));
}

size_t OggStream::BlockPart(size_t length, size_t* offset) const {
  const size_t begin = std::max(packet_size_, block_begin_);
  const size_t end = std::min(block_end_, packet_size_ + std::min(length, block_end_));
  if (end <= begin) return 0;
  *offset = begin - packet_size_;
  return end - begin;
}

void OggStream::Append(const uint8_t* bytes, size_t length, size_t page_left) {
  if (packet_size_ == 0) StartPacket(bytes, length, page_left);
  if (bytes != nullptr && packet_.size() < packet_limit_) {
    size_t take = std::min(length, packet_limit_ - packet_.size());
    // Grown by doubling up to the bound, never past it.
    if (packet_.capacity() - packet_.size() < take) {
      packet_.reserve(
          std::min(packet_limit_, std::max(2 * packet_.capacity(), packet_.size() + take)));
    }
    packet_.insert(packet_.end(), bytes, bytes + take);
  }
  if (packet_role_ == PacketRole::kComments && block_ != nullptr) {
    size_t offset = 0;
    const size_t part = BlockPart(length, &offset);
    if (part != 0 && bytes != nullptr) {
      block_->Feed(bytes + offset, part);
    } else if (part != 0) {
      block_->Skip(part);
    }
  }
  packet_size_ += length;
}

bool OggStream::IsHeaderPacket(size_t index, const uint8_t* first_byte) const {
  if (index == 0) return true;
  if (headers_done_) return false;
  // FLAC: metadata blocks until the first frame, whatever the count says
  // (writers miscount it).
  if (format_.codec == OggCodec::kFlac)
    return first_byte != nullptr && *first_byte != kFlacFrameSyncByte;
  return index < format_.headerPackets;
}

bool OggStream::EndsHeaders(size_t index, const uint8_t* packet) const {
  // FLAC: the block that says it is the last one.
  if (format_.codec == OggCodec::kFlac && packet != nullptr && (packet[0] & 0x80) != 0) return true;
  return format_.headerPackets != 0 && index + 1 >= format_.headerPackets;
}

bool OggStream::CompletePacket(const uint8_t* packet, size_t kept, size_t size,
                               codecs::VorbisCommentReader* streamed) {
  size_t index = packets_++;
  if (index == 0) return false;  // the identification packet, read already
  if (!headers_done_) {
    if (IsHeaderPacket(index, kept != 0 ? packet : nullptr)) {
      if (kept != 0) {
        ReadHeaderPacket(index, packet, kept, size, streamed);
        if (EndsHeaders(index, packet)) headers_done_ = true;
      } else if (EndsHeaders(index, nullptr)) {
        headers_done_ = true;
      }
      return false;
    }
    headers_done_ = true;
  }
  CountDataPacket(packet, kept);
  return true;
}

bool OggStream::HasComments() const {
  return !comments_.empty() || (read_comments_ != nullptr && read_comments_->Seen() != 0);
}

void OggStream::TakeComments(codecs::VorbisCommentReader* streamed, const uint8_t* block,
                             size_t size) {
  if (!keeps_tags_) return;
  comments_.clear();
  read_comments_.reset();
  if (streamed != nullptr) {
    read_comments_ = std::move(block_);
  } else if (size <= kMaxWholeCommentBytes) {
    comments_.assign(block, block + size);
  } else {
    read_comments_ = std::make_unique<codecs::VorbisCommentReader>();
    read_comments_->SkipTagsHeldBy(tag_store_);
    read_comments_->Feed(block, size);
  }
}

void OggStream::ReadHeaderPacket(size_t index, const uint8_t* packet, size_t kept, size_t size,
                                 codecs::VorbisCommentReader* streamed) {
  switch (format_.codec) {
    case OggCodec::kVorbis:
      if (StartsWith(packet, kept, kVorbisComment)) {
        constexpr size_t kSignature = sizeof kVorbisComment - 1;
        TakeComments(streamed, packet + kSignature, kept - kSignature);
      } else if (StartsWith(packet, kept, kVorbisSetup) && kept == size) {
        modes_known_ = codecs::ReadVorbisModes(packet, kept, format_.channels, &modes_);
      }
      break;
    case OggCodec::kOpus:
      if (StartsWith(packet, kept, kOpusTags)) {
        constexpr size_t kSignature = sizeof kOpusTags - 1;
        TakeComments(streamed, packet + kSignature, kept - kSignature);
      }
      break;
    case OggCodec::kTheora:
      if (StartsWith(packet, kept, kTheoraComment)) {
        constexpr size_t kSignature = sizeof kTheoraComment - 1;
        TakeComments(streamed, packet + kSignature, kept - kSignature);
      }
      break;
    case OggCodec::kSpeex:
      // The second packet is the comment block itself.
      if (index == 1) TakeComments(streamed, packet, kept);
      break;
    case OggCodec::kFlac: {
      // Each header packet is one metadata block with its header.
      if (kept < codecs::kFlacBlockHeaderSize) break;
      codecs::FlacBlockHeader block = codecs::ReadFlacBlockHeader(packet);
      const uint8_t* body = packet + codecs::kFlacBlockHeaderSize;
      size_t body_size = std::min<size_t>(kept - codecs::kFlacBlockHeaderSize, block.length);
      if (block.type == codecs::kFlacVorbisComment && !HasComments()) {
        TakeComments(streamed, body, body_size);
      } else if (block.type == codecs::kFlacPicture) {
        picture_ = true;
      }
      break;
    }
    default: break;
  }
}

void OggStream::CountDataPacket(const uint8_t* packet, size_t kept) {
  any_data_packet_ = true;
  // An empty Theora packet repeats the previous frame; an empty audio
  // packet holds nothing.
  if (format_.codec == OggCodec::kTheora) {
    pending_units_ += 1;
    return;
  }
  if (kept == 0) return;
  switch (format_.codec) {
    case OggCodec::kVorbis: {
      if (!modes_known_ || format_.vorbisBlockSize0 == 0) {
        pending_known_ = false;
        break;
      }
      // A packet that is not audio decodes to nothing. Every other one
      // overlaps the previous block: the first decodes to nothing, each
      // later one to a quarter of both blocks.
      int flag = codecs::VorbisPacketBlockFlag(packet, kept, modes_);
      if (flag < 0) break;
      uint32_t block = flag != 0 ? format_.vorbisBlockSize1 : format_.vorbisBlockSize0;
      if (previous_block_ != 0) pending_units_ += previous_block_ / 4 + block / 4;
      previous_block_ = block;
      break;
    }
    case OggCodec::kOpus: pending_units_ += codecs::OpusPacketSamples(packet, kept); break;
    case OggCodec::kSpeex:
      if (format_.speexSamplesPerPacket == 0) pending_known_ = false;
      pending_units_ += format_.speexSamplesPerPacket;
      break;
    case OggCodec::kFlac: {
      uint32_t samples = codecs::FlacFrameBlockSize(packet, kept);
      if (samples == 0) pending_known_ = false;
      pending_units_ += samples;
      break;
    }
    default: break;
  }
}

void OggStream::NoteEnd(int64_t granule) {
  std::optional<uint64_t> units = Units(granule);
  if (units) end_ = units;
}

std::optional<uint64_t> OggStream::Units(int64_t granule) const {
  if (granule < 0) return std::nullopt;
  auto position = static_cast<uint64_t>(granule);
  if (format_.codec != OggCodec::kTheora) return position;
  // The keyframe's frame number, plus the frames since it; streams before
  // version 3.2.1 number their first frame 0, later ones 1.
  uint32_t shift = format_.theora.keyframeShift;
  uint64_t frames = (position >> shift) + (position & ((uint64_t{1} << shift) - 1));
  return TheoraBefore321(format_.theora) ? frames + 1 : frames;
}

std::optional<uint64_t> OggStream::PlayedUnits() const {
  if (!end_) return std::nullopt;
  uint64_t start = start_.value_or(0);
  if (*end_ < start) return std::nullopt;
  uint64_t units = *end_ - start;
  if (format_.codec == OggCodec::kOpus)
    units = units > format_.preSkip ? units - format_.preSkip : 0;
  return units;
}

std::optional<uint64_t> OggStream::DurationMs() const {
  std::optional<uint64_t> units = PlayedUnits();
  if (!units) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (format_.codec == OggCodec::kTheora) {
    uint64_t numerator = format_.theora.frameRateNumerator;
    uint64_t denominator = format_.theora.frameRateDenominator;
    if (numerator == 0 || denominator == 0 || *units > kMax / 1000 / denominator) {
      return std::nullopt;
    }
    return *units * 1000 * denominator / numerator;
  }
  if (format_.sampleRate == 0 || *units > kMax / 1000) return std::nullopt;
  return *units * 1000 / format_.sampleRate;
}

std::optional<uint64_t> OggStream::FrameCount() const {
  if (format_.codec != OggCodec::kTheora) return std::nullopt;
  return PlayedUnits();
}

void OggStream::StoreTags(PropertyStore* store) {
  if (!comments_.empty()) {
    codecs::ReadVorbisComments(comments_.data(), comments_.size(), store);
    std::vector<uint8_t>().swap(comments_);
  } else if (read_comments_ != nullptr && read_comments_->Seen() != 0) {
    read_comments_->Finish(store);
  }
  if (picture_ && store->Lookup(prop::kHasCoverArt) == nullptr) {
    store->SetInt32(prop::kHasCoverArt, 1);
  }
}

}  // namespace klarvo
