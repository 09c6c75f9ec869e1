#include "parsers/mpeg_system/program_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/numeric.h"
#include "parsers/codecs/annex_b.h"
#include "parsers/mpeg_system/mpeg_system_tables.h"
#include "parsers/mpeg_system/mpeg_video.h"

namespace klarvo {
namespace {

// The walk reads the file in regions of this size; a unit is read where at
// least its headers and the start of its payload lie in memory (the rest of
// a PES packet cut off at the region's end is passed over by its length).
constexpr size_t kWalkRegion = 131072;
constexpr size_t kUnitInMemory = 4096;
// The payload gathered for a stream's header.
constexpr size_t kCaptureLimit = 65536;
// The end of the file is read in regions of these sizes, the next one
// only when the smaller held no time of the stream.
constexpr size_t kTailRegions[] = {65536, 1048576, kScanLimit};
// A unit's headers (the PES header fields take at most 264 bytes) and the
// sub-stream id after them lie in the tail's window when it is read.
constexpr size_t kTailLookahead = 512;
// The least room the tail is read into.
constexpr size_t kTailLeastRoom = 2 * kTailLookahead;

// Pack headers after the start code: MPEG-2 packs hold 10 bytes and their
// stuffing, MPEG-1 packs 8.
constexpr size_t kMpeg2PackSize = 14;
constexpr size_t kMpeg1PackSize = 12;
constexpr size_t kProgramEndSize = 4;
constexpr size_t kSystemHeaderFixed = 12;
constexpr size_t kSystemHeaderEntry = 3;
constexpr uint8_t kCodeSystemHeader = 0xBB;
// The first code of a system unit: the program end; every code from here
// on starts a unit with a length (or a pack).
constexpr uint8_t kFirstSystemCode = 0xB9;
constexpr uint8_t kCodePicture = 0x00;

// Sub-streams of private stream 1: subpictures, AC-3, DTS, LPCM; the bytes
// their header holds before the audio.
constexpr uint8_t kFirstSubpicture = 0x20;
constexpr uint8_t kLastSubpicture = 0x3F;
constexpr uint8_t kFirstAc3 = 0x80;
constexpr uint8_t kLastAc3 = 0x87;
constexpr uint8_t kFirstDts = 0x88;
constexpr uint8_t kLastDts = 0x8F;
constexpr uint8_t kFirstLpcm = 0xA0;
constexpr uint8_t kLastLpcm = 0xA7;
constexpr size_t kCodedAudioHeader = 4;  // id, frame count, first access unit
constexpr size_t kLpcmHeader = 7;        // and emphasis, format, dynamic range
constexpr size_t kLpcmFormatByte = 5;

constexpr uint32_t kMaxDurationMs = 86400000;

bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// The next 00 00 01 whose code starts a system unit, at or after from.
size_t NextSystemCode(const uint8_t* data, size_t size, size_t from) {
  for (size_t at = codecs::FindStartCode(data, size, from);
       at < size && size - at >= kStartCodeSize; at = codecs::FindStartCode(data, size, at + 1)) {
    if (data[at + 3] >= kFirstSystemCode) return at;
  }
  return size;
}

// The temporal reference (the display order in its group) of the first
// picture in a stretch of video; false when none starts in it.
bool FirstPictureReference(const uint8_t* data, size_t size, uint32_t* reference) {
  for (size_t at = codecs::FindStartCode(data, size, 0);
       at < size && size - at >= kStartCodeSize + 4;
       at = codecs::FindStartCode(data, size, at + 1)) {
    const uint8_t* fields = data + at + kStartCodeSize;
    if (data[at + 3] == kCodePicture) {
      *reference = (static_cast<uint32_t>(fields[0]) << 2) | (fields[1] >> 6);
      return true;
    }
  }
  return false;
}

// Appends n bytes to a capture that stays within its limit with them. Its
// room is made once, at the limit: growing it would hold the old room and
// the new at once.
void Capture(std::vector<uint8_t>* bytes, const uint8_t* data, size_t n) {
  if (bytes->capacity() < kCaptureLimit) bytes->reserve(kCaptureLimit);
  bytes->insert(bytes->end(), data, data + n);
}

// DVD LPCM: quantisation in the top 2 bits of the format byte, the rate in
// the next 2, channels - 1 in the low 3.
bool ReadLpcmFormat(uint8_t format, AudioStreamInfo* info) {
  static constexpr uint16_t kBits[4] = {16, 20, 24, 0};
  uint32_t rate_code = (format >> 4) & 3;
  info->codec = EsCodec::kLpcm;
  info->bitsPerSample = kBits[format >> 6];
  info->sampleRate = rate_code == 0 ? 48000 : rate_code == 1 ? 96000 : 0;
  info->channels = (format & 7) + 1u;
  info->bitRate = info->sampleRate * info->bitsPerSample * info->channels;
  info->name = u"LPCM";
  info->codecId = u"lpcm";
  return true;
}

}  // namespace

ProgramStreamScan::ProgramStreamScan(ByteReader* reader, uint64_t fileSize,
                                     std::unique_ptr<uint8_t[]> head, size_t headSize,
                                     size_t tailPiece)
    : reader_(reader),
      file_size_(fileSize),
      head_owned_(std::move(head)),
      head_(head_owned_.get()),
      head_size_(headSize),
      head_capacity_(headSize),
      tail_piece_(std::max(tailPiece, kTailLeastRoom)) {}

void ProgramStreamScan::Run() {
  size_t first = NextSystemCode(head_, head_size_, 0);
  size_t sequence = head_size_;
  for (size_t at = codecs::FindStartCode(head_, head_size_, 0);
       at < head_size_ && head_size_ - at >= kStartCodeSize;
       at = codecs::FindStartCode(head_, head_size_, at + 1)) {
    if (head_[at + 3] == kCodeSequenceHeader) {
      sequence = at;
      break;
    }
  }
  if (sequence < first && head_size_ - sequence >= kStartCodeSize + 8 &&
      IsValidSequenceHeader(head_ + sequence + kStartCodeSize)) {
    RunElementary();
  } else {
    Walk();
  }
  if (!result_.structured) return;
  ScanTail();
  ComputeDuration();
  result_.videoRead = video_.headerRead;
  result_.audioRead = audio_.headerRead;
  if (result_.elementary) {
    result_.videoStreams = video_.headerRead ? 1 : 0;
    return;
  }
  result_.videoStreams = static_cast<uint32_t>(video_ids_.count());
  result_.audioStreams = static_cast<uint32_t>(audio_ids_.count() + private_audio_ids_.count());
  result_.subtitleStreams = static_cast<uint32_t>(subtitle_ids_.count());
}

const uint8_t* ProgramStreamScan::Region(uint64_t offset, size_t want, size_t* size) {
  *size = 0;
  if (offset >= file_size_) return nullptr;
  uint64_t left = file_size_ - offset;
  size_t need = static_cast<size_t>(std::min<uint64_t>(left, want));
  if (offset < head_size_ && head_size_ - offset >= need) {
    *size = head_size_ - static_cast<size_t>(offset);
    return head_ + offset;
  }
  // The walk goes on past the head, which it no longer needs: the region is
  // read into it when it fits, else the head goes before a buffer of the
  // region's size is made.
  uint8_t* room = nullptr;
  if (buffer_capacity_ >= need) {
    room = buffer_.get();
  } else if (head_capacity_ >= need) {
    room = head_;
    head_size_ = 0;
  } else {
    head_owned_.reset();
    head_ = nullptr;
    head_size_ = head_capacity_ = 0;
    buffer_.reset(new (std::nothrow) uint8_t[need]);
    buffer_capacity_ = buffer_ ? need : 0;
    room = buffer_.get();
    if (room == nullptr) return nullptr;
  }
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      !reader_->Seek(static_cast<int64_t>(offset), kSeekBegin)) {
    return nullptr;
  }
  *size = reader_->ReadBytes(room, static_cast<uint32_t>(need));
  return *size > 0 ? room : nullptr;
}

bool ProgramStreamScan::StartTail(uint64_t start) {
  window_ = nullptr;
  window_start_ = start;
  window_size_ = 0;
  tail_end_ = file_size_;
  if (start >= file_size_) return false;
  if (head_size_ >= file_size_) {
    room_ = nullptr;
    window_ = head_;
    window_start_ = 0;
    window_size_ = head_size_;
    return true;
  }
  // The walk is over: the room it read into serves, its region buffer or
  // else the head, which then no longer holds the file's first bytes; the
  // region is read into it in pieces when it is up to twice as long.
  const uint64_t region = file_size_ - start;
  room_ = nullptr;
  room_size_ = 0;
  if (buffer_ && buffer_capacity_ >= head_capacity_) {
    room_ = buffer_.get();
    room_size_ = buffer_capacity_;
  } else if (head_ != nullptr) {
    room_ = head_;
    room_size_ = head_capacity_;
  }
  if (room_size_ < region && room_size_ < tail_piece_ && region / 2 > room_size_) {
    // A room of the region's size, or of a piece for a longer one. Both the
    // head and the walk's buffer go before it is made, so an open never
    // holds them and the room at once.
    head_owned_.reset();
    head_ = nullptr;
    head_size_ = head_capacity_ = 0;
    buffer_.reset();
    auto size = static_cast<size_t>(std::min<uint64_t>(region, tail_piece_));
    size = std::max(size, kTailLeastRoom);
    buffer_.reset(new (std::nothrow) uint8_t[size]);
    buffer_capacity_ = buffer_ ? size : 0;
    room_ = buffer_.get();
    room_size_ = buffer_capacity_;
    if (room_ == nullptr) return false;
  }
  if (room_ == head_) head_size_ = 0;
  room_size_ = std::min(room_size_, tail_piece_);
  if (start > static_cast<uint64_t>(INT64_MAX) ||
      !reader_->Seek(static_cast<int64_t>(start), kSeekBegin)) {
    return false;
  }
  read_at_ = start;
  return TailWindow(start, kTailLookahead);
}

bool ProgramStreamScan::FillTailWindow(uint64_t at, size_t want) {
  if (at >= tail_end_ || at < window_start_) return false;
  const uint64_t window_end = window_start_ + window_size_;
  const uint64_t want_end = tail_end_ - at > want ? at + want : tail_end_;
  if (window_ != nullptr && window_end >= want_end) return true;
  if (room_ == nullptr) return false;  // the head holds the whole file
  // The bytes from at that the window holds move to the front of the room;
  // the next piece follows them.
  size_t keep = at < window_end ? static_cast<size_t>(window_end - at) : 0;
  if (keep > 0 && window_ + (at - window_start_) != room_) {
    std::memmove(room_, window_ + (at - window_start_), keep);
  }
  const uint64_t from = at + keep;
  if (from != read_at_) {
    if (from > static_cast<uint64_t>(INT64_MAX) ||
        !reader_->Seek(static_cast<int64_t>(from), kSeekBegin)) {
      tail_end_ = from;
      return keep > 0;
    }
    read_at_ = from;
  }
  const auto ask = static_cast<uint32_t>(std::min<uint64_t>(room_size_ - keep, tail_end_ - from));
  const uint32_t got = reader_->ReadBytes(room_ + keep, ask);
  read_at_ = from + got;
  window_ = room_;
  window_start_ = at;
  window_size_ = keep + got;
  // A short read: the file's bytes end here.
  if (got < ask) tail_end_ = read_at_;
  return window_size_ > 0;
}

uint64_t ProgramStreamScan::TailSearch(uint64_t from) {
  uint64_t at = from;
  while (at < tail_end_ && TailWindow(at, kTailLookahead)) {
    size_t found = NextSystemCode(window_, window_size_, static_cast<size_t>(at - window_start_));
    if (found < window_size_) return window_start_ + found;
    // No code starts where its 4 bytes lie in the window: the last 3 bytes
    // are looked at again with the next piece.
    const uint64_t window_end = window_start_ + window_size_;
    if (window_end >= tail_end_) break;
    at = std::max(at, window_end - (kStartCodeSize - 1));
  }
  return tail_end_;
}

void ProgramStreamScan::TallyTail(uint64_t from, uint64_t to, PictureTally* tally) {
  while (from < to && TailWindow(from, 1)) {
    const uint64_t window_end = window_start_ + window_size_;
    const auto n = static_cast<size_t>(std::min(to, window_end) - from);
    tally->Add(window_ + (from - window_start_), n);
    from += n;
  }
}

bool ProgramStreamScan::ReadUnit(const uint8_t* d, size_t size, Unit* unit) {
  if (size < kStartCodeSize + 1 || !IsStartCode(d) || d[3] < kFirstSystemCode) return false;
  unit->code = d[3];
  switch (d[3]) {
    case kCodePackHeader:
      if ((d[4] & 0xC0) == 0x40) {
        // '01', then marker bits after each part of the clock reference and
        // two after the mux rate.
        if (size < kMpeg2PackSize || (d[4] & 0x04) == 0 || (d[6] & 0x04) == 0 ||
            (d[8] & 0x04) == 0 || (d[9] & 0x01) == 0 || (d[12] & 0x03) != 0x03) {
          return false;
        }
        unit->size = kMpeg2PackSize + (d[13] & kPackStuffingMask);
        return true;
      }
      // MPEG-1: '0010', marker bits likewise.
      if (size < kMpeg1PackSize || (d[4] & 0xF1) != 0x21 || (d[6] & 0x01) == 0 ||
          (d[8] & 0x01) == 0 || (d[9] & 0x80) == 0 || (d[11] & 0x01) == 0) {
        return false;
      }
      unit->size = kMpeg1PackSize;
      return true;
    case kCodeProgramEnd: unit->size = kProgramEndSize; return true;
    case kCodeSystemHeader:
      if (size < kSystemHeaderFixed || (d[6] & 0x80) == 0 || (d[8] & 0x01) == 0 ||
          (d[10] & 0x20) == 0) {
        return false;
      }
      unit->size = kPesPrefixSize + LoadU16BE(d + 4);
      return unit->size >= kSystemHeaderFixed;
    default:
      if (!ReadPesHeader(d, size, &unit->pes) || unit->pes.packetLength == 0) return false;
      unit->size = kPesPrefixSize + unit->pes.packetLength;
      return true;
  }
}

void ProgramStreamScan::ReadSystemHeader(const uint8_t* d, size_t size) {
  if (system_header_) return;
  system_header_ = true;
  // audio_bound in the top 6 bits of byte 9, video_bound in the low 5 of
  // byte 10; then the stream entries.
  expects_audio_ = (d[9] >> 2) != 0;
  expects_video_ = (d[10] & 0x1F) != 0;
  for (size_t at = kSystemHeaderFixed; size - at >= kSystemHeaderEntry && at < size;
       at += kSystemHeaderEntry) {
    uint8_t id = d[at];
    if ((id & 0x80) == 0) break;  // the entries are over
    if (id >= kCodeFirstVideo && id <= kCodeLastVideo) video_ids_.set(id - kCodeFirstVideo);
    if (id >= kCodeFirstAudio && id <= kCodeLastAudio) audio_ids_.set(id - kCodeFirstAudio);
  }
}

void ProgramStreamScan::Walk() {
  uint64_t position = 0;
  uint64_t last_end = UINT64_MAX;
  uint32_t units = 0;
  uint32_t chained = 0;
  bool done = false;
  // The head is the first region.
  const uint8_t* region = head_;
  size_t region_size = head_size_;
  uint64_t region_start = 0;
  while (position < file_size_ && position < kScanLimit) {
    // A program stream shows its first unit in the head of the file: data
    // without one there is not read on.
    if (units == 0 && position >= head_size_) break;
    // The unit must lie whole in memory; once the headers are read the walk
    // goes on only as far as the region in memory reaches, for the counts.
    size_t available = 0;
    const uint8_t* data = nullptr;
    if (region != nullptr && position >= region_start && position - region_start < region_size) {
      available = region_size - static_cast<size_t>(position - region_start);
      data = region + (position - region_start);
    }
    uint64_t left = file_size_ - position;
    if (available < std::min<uint64_t>(left, kUnitInMemory)) {
      if (done) break;
      region = Region(position, kWalkRegion, &region_size);
      region_start = position;
      if (region == nullptr || region_size < kStartCodeSize) break;
      data = region;
      available = region_size;
    }
    Unit unit;
    if (!ReadUnit(data, available, &unit)) {
      size_t next = NextSystemCode(data, available, 1);
      if (next >= available) next = available > 3 ? available - 3 : available;
      position += next;
      last_end = UINT64_MAX;
      continue;
    }
    ++units;
    if (position == last_end) ++chained;
    if (unit.code == kCodePackHeader) {
      result_.subtype =
          (data[4] & 0xC0) == 0x40 ? KVO_SUBTYPE_MPEG2_SYSTEM : KVO_SUBTYPE_MPEG1_SYSTEM;
    } else if (unit.code == kCodeSystemHeader) {
      ReadSystemHeader(data, std::min(available, unit.size));
    } else if (unit.code != kCodeProgramEnd) {
      HandlePes(unit, data, std::min(available, unit.size));
    }
    last_end = position + unit.size;
    position = last_end;
    if (!done && WalkDone()) done = true;
  }
  result_.structured = (chained >= 1 || (units >= 1 && last_end == file_size_)) &&
                       (video_.headerRead || audio_.headerRead);
  if (result_.subtype == 0) result_.subtype = KVO_SUBTYPE_MPEG2_SYSTEM;
}

bool ProgramStreamScan::WalkDone() const {
  bool video =
      video_.headerRead ? (video_.stamped || first_gop_known_) : system_header_ && !expects_video_;
  bool audio = audio_.headerRead || (system_header_ && !expects_audio_);
  return video && audio;
}

void ProgramStreamScan::HandlePes(const Unit& unit, const uint8_t* data, size_t available) {
  const PesHeader& pes = unit.pes;
  if (available < pes.headerSize) return;
  const uint8_t* payload = data + pes.headerSize;
  size_t size = available - pes.headerSize;
  uint8_t id = pes.streamId;
  if (id >= kCodeFirstVideo && id <= kCodeLastVideo) {
    video_ids_.set(id - kCodeFirstVideo);
    if (!video_.chosen) {
      video_.chosen = true;
      video_.key = id;
    }
    if (video_.key == id) Gather(&video_, true, payload, size, pes);
    return;
  }
  uint32_t key = id;
  EsCodec codec = EsCodec::kUnknown;
  size_t skip = 0;
  if (id >= kCodeFirstAudio && id <= kCodeLastAudio) {
    audio_ids_.set(id - kCodeFirstAudio);
  } else if (id == kCodePrivateStream1 && size > 0) {
    uint8_t sub = payload[0];
    key = kPrivateKeyBase + sub;
    if (sub >= kFirstSubpicture && sub <= kLastSubpicture) {
      subtitle_ids_.set(sub);
      return;
    }
    if (sub >= kFirstAc3 && sub <= kLastAc3) {
      codec = EsCodec::kAc3;
      skip = kCodedAudioHeader;
    } else if (sub >= kFirstDts && sub <= kLastDts) {
      codec = EsCodec::kDts;
      skip = kCodedAudioHeader;
    } else if (sub >= kFirstLpcm && sub <= kLastLpcm) {
      codec = EsCodec::kLpcm;
      skip = kLpcmHeader;
    } else if (size >= 2 && payload[0] == 0x0B && payload[1] == 0x77) {
      codec = EsCodec::kAc3;  // AC-3 frames with no sub-stream header
      key = kPrivateKeyBase;
    } else {
      return;
    }
    private_audio_ids_.set(key - kPrivateKeyBase);
  } else {
    return;
  }
  if (!audio_.chosen) {
    audio_.chosen = true;
    audio_.key = key;
    audio_.codec = codec;
    audio_.skip = skip;
  }
  if (audio_.key != key) return;
  if (audio_.codec == EsCodec::kLpcm && !audio_.headerRead && size > kLpcmFormatByte) {
    audio_.headerRead = ReadLpcmFormat(payload[kLpcmFormatByte], &result_.audio);
  }
  size_t skipped = std::min(size, audio_.skip);
  Gather(&audio_, false, payload + skipped, size - skipped, pes);
}

void ProgramStreamScan::Gather(Stream* stream, bool video, const uint8_t* payload, size_t size,
                               const PesHeader& pes) {
  if (pes.hasPts) {
    if (!stream->stamped) {
      stream->stamped = true;
      stream->firstPts = pes.pts;
      if (video) FirstPictureReference(payload, size, &first_tref_);
    } else {
      stream->earliest = std::min(stream->earliest, TimestampDistance(stream->firstPts, pes.pts));
    }
  }
  if (stream->headerRead) {
    if (!video || first_gop_known_) return;
  }
  if (stream->bytes.size() + size > kCaptureLimit) stream->bytes.clear();
  // A payload that starts the capture is read where it lies, and kept only
  // when the header is not whole in it.
  const size_t take = std::min(size, kCaptureLimit);
  const bool in_place = stream->bytes.empty();
  if (!in_place) Capture(&stream->bytes, payload, take);
  const uint8_t* data = in_place ? payload : stream->bytes.data();
  size_t n = in_place ? take : stream->bytes.size();
  if (!stream->headerRead) {
    if (video) {
      for (EsCodec codec : {EsCodec::kMpegVideo, EsCodec::kH264, EsCodec::kH265}) {
        if (ReadVideoStream(codec, data, n, &result_.video)) {
          stream->codec = codec;
          stream->headerRead = true;
          break;
        }
      }
    } else if (stream->codec == EsCodec::kUnknown) {
      for (EsCodec codec : {EsCodec::kMpegAudio, EsCodec::kAacAdts}) {
        if (ReadAudioStream(codec, data, n, &result_.audio)) {
          stream->codec = codec;
          stream->headerRead = true;
          break;
        }
      }
    } else if (stream->codec != EsCodec::kLpcm) {
      stream->headerRead = ReadAudioStream(stream->codec, data, n, &result_.audio);
      if (!stream->headerRead && stream->codec == EsCodec::kAc3) {
        stream->headerRead = ReadAudioStream(EsCodec::kEac3, data, n, &result_.audio);
      }
    }
    if (!stream->headerRead) {
      if (in_place) Capture(&stream->bytes, payload, take);
      return;
    }
  }
  if (video && stream->codec == EsCodec::kMpegVideo && !first_gop_known_) {
    uint32_t code = 0;
    size_t at = 0;
    if (FindGopTimeCode(data, n, 0, &code, &at)) {
      first_gop_known_ = true;
      first_gop_ms_ = GopTimeMs(code, result_.video.frameRateCode);
    }
  }
  stream->bytes.clear();
}

void ProgramStreamScan::RunElementary() {
  result_.elementary = true;
  if (ReadVideoStream(EsCodec::kMpegVideo, head_, head_size_, &result_.video)) {
    video_.headerRead = true;
    video_.codec = EsCodec::kMpegVideo;
    result_.structured = true;
    result_.subtype = result_.video.codecId == u"mpeg2video" ? KVO_SUBTYPE_MPEG2_SYSTEM
                                                             : KVO_SUBTYPE_MPEG1_SYSTEM;
    uint32_t code = 0;
    size_t at = 0;
    if (FindGopTimeCode(head_, head_size_, 0, &code, &at)) {
      first_gop_known_ = true;
      first_gop_ms_ = GopTimeMs(code, result_.video.frameRateCode);
    }
  }
}

void ProgramStreamScan::ScanTail() {
  // The captures of the walk are over.
  std::vector<uint8_t>().swap(video_.bytes);
  std::vector<uint8_t>().swap(audio_.bytes);
  bool video_timing = video_.headerRead;
  for (size_t want : kTailRegions) {
    uint64_t start = file_size_ > want ? file_size_ - want : 0;
    if (!StartTail(start)) return;
    tail_whole_ = start == 0;
    // The video payload of the region's packets, one stretch, for the
    // pictures.
    PictureTally tally;
    bool stamp = false;
    int64_t highest = INT64_MIN;
    if (result_.elementary) {
      TallyTail(start, tail_end_, &tally);
    } else {
      // Walk the packets from the first system start code on.
      uint64_t at = TailSearch(start);
      Unit unit;
      while (at < tail_end_ && TailWindow(at, kTailLookahead)) {
        const uint8_t* d = window_ + (at - window_start_);
        const auto available = static_cast<size_t>(window_start_ + window_size_ - at);
        if (!ReadUnit(d, available, &unit)) {
          at = TailSearch(at + 1);
          continue;
        }
        const uint64_t end = at + std::min<uint64_t>(unit.size, tail_end_ - at);
        const PesHeader& pes = unit.pes;
        if (unit.code > kCodeSystemHeader && end - at >= pes.headerSize) {
          const uint64_t payload = at + pes.headerSize;
          if (video_timing && pes.streamId == video_.key) {
            if (pes.hasPts) {
              stamp = true;
              tally.MarkStamp();
              last_pts_ = pes.pts;
              highest = std::max(highest, TimestampDistance(video_.firstPts, pes.pts));
            }
            TallyTail(payload, end, &tally);
          } else if (!video_timing && pes.hasPts && end > payload) {
            // The sub-stream id lies in the window with the headers.
            uint32_t key = pes.streamId == kCodePrivateStream1 ? kPrivateKeyBase + d[pes.headerSize]
                                                               : pes.streamId;
            bool raw_private = audio_.key == kPrivateKeyBase && pes.streamId == kCodePrivateStream1;
            if (key == audio_.key || raw_private) {
              stamp = true;
              last_pts_ = pes.pts;
            }
          }
        }
        at += unit.size;
      }
    }
    if (stamp) {
      last_pts_known_ = true;
      highest_stamp_ = highest;
      if (tally.stampedPicture()) {
        last_pts_tref_ = tally.stampedReference();
        frames_from_pts_gop_ = tally.framesFromStampedGroup();
      }
    }
    if (tally.gopSeen()) {
      last_gop_known_ = true;
      last_gop_ms_ = GopTimeMs(tally.lastGopCode(), result_.video.frameRateCode);
      frames_after_gop_ = tally.framesFromLastGop();
    }
    if (tail_whole_) pictures_in_file_ = tally.pictures();
    if (last_pts_known_ || last_gop_known_ || start == 0) return;
  }
}

void ProgramStreamScan::ComputeDuration() {
  double ms = -1.0;
  double frame_ms = result_.video.frameRate > 0.0 ? 1000.0 / result_.video.frameRate : 0.0;
  if (video_.headerRead) {
    if (video_.stamped && last_pts_known_ && frame_ms > 0.0) {
      // The end: the last stamped picture's group start plus its frames
      // and the groups after it, or the highest stamp and its frame. The
      // start: the first stamp, less the pictures its group shows before
      // it.
      double period = kTicksPerSecond / result_.video.frameRate;
      double last = static_cast<double>(TimestampDistance(video_.firstPts, last_pts_));
      double end =
          std::max(static_cast<double>(highest_stamp_) + period,
                   last + (static_cast<double>(frames_from_pts_gop_) - last_pts_tref_) * period);
      double begin = std::min(static_cast<double>(video_.earliest), -(first_tref_ * period));
      if (end > begin) ms = (end - begin) / kTicksPerMs;
    } else if (first_gop_known_ && last_gop_known_ && last_gop_ms_ >= first_gop_ms_) {
      ms = static_cast<double>(last_gop_ms_ - first_gop_ms_) + frames_after_gop_ * frame_ms;
    } else if (tail_whole_ && pictures_in_file_ > 0) {
      ms = pictures_in_file_ * frame_ms;
    }
  } else if (audio_.headerRead && audio_.stamped && last_pts_known_) {
    int64_t ticks = TimestampDistance(audio_.firstPts, last_pts_) - audio_.earliest;
    if (ticks >= 0 && result_.audio.sampleRate != 0) {
      ms = static_cast<double>(ticks) / kTicksPerMs +
           1000.0 * result_.audio.frameSamples / result_.audio.sampleRate;
    }
  }
  if (ms > 0.0 && ms < kMaxDurationMs) {
    result_.hasDuration = true;
    result_.durationMs = DoubleToUInt32(ms + 0.5);
  }
}

}  // namespace klarvo
