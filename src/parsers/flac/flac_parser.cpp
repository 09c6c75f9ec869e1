#include "parsers/flac/flac_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "model/codec_names.h"
#include "model/fourcc.h"
#include "model/numeric.h"
#include "model/property_ids.h"
#include "model/wave_format.h"
#include "parsers/codecs/vorbis_comment.h"

namespace klarvo {
namespace {

constexpr uint32_t kFlacMarker = Fourcc("fLaC");

// An ID3v2 tag: "ID3", the version (two bytes, neither 0xFF), flags, and
// the size of what follows the 10-byte header as four 7-bit bytes; a
// footer flag adds 10 more bytes.
constexpr size_t kId3v2HeaderSize = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
// Taggers write one tag, now and then two; more than this many in a row is
// not a tagged FLAC file.
constexpr int kMaxId3v2Tags = 8;

// Metadata blocks walked at most: a file holds a handful.
constexpr int kMaxMetadataBlocks = 1024;
// Bytes of a comment block or seek table read at most (a block's 24-bit
// length allows 16 MiB).
constexpr uint32_t kMaxBlockBytes = 1024 * 1024;
// Those blocks are read whole up to this many bytes, and beyond it in
// pieces of kBlockPieceBytes on the stack.
constexpr uint32_t kWholeBlockBytes = 16 * 1024;
constexpr uint32_t kBlockPieceBytes = 8 * 1024;
constexpr double kMaxBitrate = 4294967296.0;  // 2^32

}  // namespace

FlacParser::FlacParser(ByteReader* reader, PropertyStore* store) : reader_(reader), store_(store) {}

bool FlacParser::MoveTo(uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  return reader_->Seek(static_cast<int64_t>(offset), kSeekBegin) != 0;
}

uint64_t FlacParser::SkipId3v2Tags() {
  uint64_t offset = 0;
  for (int tags = 0; tags < kMaxId3v2Tags; ++tags) {
    uint8_t header[kId3v2HeaderSize];
    if (!MoveTo(offset) || !reader_->ReadExact(header, sizeof header)) break;
    bool syncsafe = (header[6] | header[7] | header[8] | header[9]) < 0x80;
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xFF || header[4] == 0xFF || !syncsafe) {
      break;
    }
    uint64_t size = (uint64_t{header[6]} << 21) | (uint64_t{header[7]} << 14) |
                    (uint64_t{header[8]} << 7) | header[9];
    offset += kId3v2HeaderSize + size + ((header[5] & kId3v2FooterFlag) ? kId3v2HeaderSize : 0);
  }
  return offset;
}

int32_t FlacParser::Parse() {
  file_size_ = reader_->GetSize();
  uint64_t offset = SkipId3v2Tags();
  uint8_t head[4 + codecs::kFlacBlockHeaderSize + codecs::kFlacStreamInfoSize];
  if (!MoveTo(offset) || !reader_->ReadExact(head, sizeof head)) return kFail;
  if (LoadU32BE(head) != kFlacMarker) return kFail;
  codecs::FlacBlockHeader first = codecs::ReadFlacBlockHeader(head + 4);
  codecs::FlacStreamInfo info;
  const uint8_t* body = head + 4 + codecs::kFlacBlockHeaderSize;
  if (first.type != codecs::kFlacStreamInfo || first.length < codecs::kFlacStreamInfoSize ||
      !codecs::ReadFlacStreamInfo(body, codecs::kFlacStreamInfoSize, &info)) {
    return kFail;
  }
  uint64_t next = offset + 4 + codecs::kFlacBlockHeaderSize + first.length;
  timed_ = info.totalSamples != 0 && info.sampleRate != 0;
  Store(info, ReadMetadataBlocks(next, first.last));
  return kOk;
}

std::optional<uint64_t> FlacParser::ReadMetadataBlocks(uint64_t offset, bool last) {
  for (int blocks = 0; !last; ++blocks) {
    uint8_t bytes[codecs::kFlacBlockHeaderSize];
    if (blocks == kMaxMetadataBlocks || !MoveTo(offset) ||
        !reader_->ReadExact(bytes, sizeof bytes)) {
      return std::nullopt;
    }
    codecs::FlacBlockHeader header = codecs::ReadFlacBlockHeader(bytes);
    offset += codecs::kFlacBlockHeaderSize;
    if (header.length > file_size_ || offset > file_size_ - header.length) return std::nullopt;
    ReadBlock(header);
    offset += header.length;
    last = header.last;
  }
  return offset;
}

void FlacParser::ReadBlock(const codecs::FlacBlockHeader& header) {
  switch (header.type) {
    case codecs::kFlacVorbisComment:
      if (!comments_read_) ReadComments(Readable(header));
      break;
    case codecs::kFlacSeekTable:
      // The seek points tell only whether a stream without its length can
      // be sought in.
      if (!timed_) CountSeekPoints(Readable(header));
      break;
    case codecs::kFlacPicture: picture_ = true; break;
    default: break;  // padding, application data, cue sheets
  }
}

uint32_t FlacParser::Readable(const codecs::FlacBlockHeader& header) {
  const uint32_t wanted = header.length < kMaxBlockBytes ? header.length : kMaxBlockBytes;
  const uint64_t remaining = reader_->Remaining();
  return remaining < wanted ? static_cast<uint32_t>(remaining) : wanted;
}

void FlacParser::ReadComments(uint32_t size) {
  if (size <= kWholeBlockBytes) {
    // A short block is read at once and in place.
    uint32_t got = 0;
    std::unique_ptr<uint8_t[]> block = reader_->ReadBounded(size, &got);
    if (block != nullptr) comments_read_ = codecs::ReadVorbisComments(block.get(), got, store_);
    return;
  }
  // A longer block is read in pieces, and the bytes of values no tag keeps (a
  // picture, long lyrics) are passed over: all but the last byte of such a
  // run, whose arrival shows that the source holds the run.
  codecs::VorbisCommentReader comments;
  uint8_t piece[kBlockPieceBytes];
  for (uint32_t done = 0; done < size;) {
    const size_t skip = std::min<size_t>(comments.Skippable(), size - done);
    if (skip > 1) {
      const uint32_t over = static_cast<uint32_t>(skip - 1);
      if (reader_->Skip(over) == 0) break;
      comments.Skip(over);
      done += over;
      continue;
    }
    const uint32_t want = std::min<uint32_t>(kBlockPieceBytes, size - done);
    const uint32_t got = reader_->ReadBytes(piece, want);
    comments.Feed(piece, got);
    done += got;
    if (got < want) break;
  }
  comments_read_ = comments.Finish(store_);
}

void FlacParser::CountSeekPoints(uint32_t size) {
  if (size <= kWholeBlockBytes) {
    uint32_t got = 0;
    std::unique_ptr<uint8_t[]> block = reader_->ReadBounded(size, &got);
    if (block != nullptr) seek_points_ += codecs::CountFlacSeekPoints(block.get(), got);
    return;
  }
  // Whole points a piece: the count is that of the block read at once.
  constexpr uint32_t kPiece =
      kBlockPieceBytes / codecs::kFlacSeekPointSize * codecs::kFlacSeekPointSize;
  uint8_t piece[kPiece];
  for (uint32_t done = 0; done < size;) {
    const uint32_t want = std::min<uint32_t>(kPiece, size - done);
    const uint32_t got = reader_->ReadBytes(piece, want);
    seek_points_ += codecs::CountFlacSeekPoints(piece, got);
    done += got;
    if (got < want) break;
  }
}

void FlacParser::Store(const codecs::FlacStreamInfo& info, std::optional<uint64_t> audio_start) {
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_FLAC);
  store_->SetInt32(prop::kHasAudio, 1);
  store_->SetInt32(prop::kHasVideo, 0);
  store_->SetUInt32(prop::kAudioStreamCount, 1);
  store_->SetUInt32(prop::kVideoStreamCount, 0);
  store_->SetUInt32(prop::kSubtitleStreamCount, 0);
  store_->SetString(prop::kAudioCodecName, kCodecNameFlac);
  store_->SetString(prop::kAudioCodecId, kCodecIdFlac);
  if (picture_ && store_->Lookup(prop::kHasCoverArt) == nullptr) {
    store_->SetInt32(prop::kHasCoverArt, 1);
  }

  WaveFormat format;
  format.channels = info.channels;
  format.samplesPerSec = info.sampleRate;
  format.bitsPerSample = info.bitsPerSample;
  // A stream without its total length (written where the header could not
  // be rewritten) has no duration; a player can place itself in time only
  // by its seek table then.
  store_->SetInt32(prop::kSeekable, timed_ || seek_points_ != 0 ? 1 : 0);
  if (timed_) {
    // 36 bits of samples times 1000 fit in 64 bits.
    uint64_t ms = info.totalSamples * 1000 / info.sampleRate;
    if (ms <= std::numeric_limits<uint32_t>::max()) {
      store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(ms));
    }
    if (audio_start && *audio_start <= file_size_) {
      double seconds = static_cast<double>(info.totalSamples) / info.sampleRate;
      double bits_per_second = static_cast<double>(file_size_ - *audio_start) * 8 / seconds;
      // A rate no 32-bit field holds is not a rate of this stream.
      if (bits_per_second < kMaxBitrate) {
        format.avgBytesPerSec = DoubleToUInt32(bits_per_second / 8);
        store_->SetUInt32(prop::kAudioBitrate, DoubleToUInt32(bits_per_second));
      }
    }
  }
  SetAudioFormat(store_, format);
}

}  // namespace klarvo
