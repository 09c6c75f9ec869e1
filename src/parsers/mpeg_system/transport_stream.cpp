#include "parsers/mpeg_system/transport_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/numeric.h"
#include "parsers/mpeg_system/mpeg_system_tables.h"
#include "parsers/mpeg_system/pes_header.h"

namespace klarvo {
namespace {

constexpr uint32_t kPacketSizes[] = {kTsPacketSize, 192, 204, 208};
// 192-byte packets carry a 4-byte arrival time code before the sync byte.
constexpr uint32_t kTimeCodedPacketSize = 192;
constexpr uint32_t kTimeCodeSize = 4;
// Sync bytes at this many consecutive packet positions make a transport
// stream.
constexpr uint32_t kSyncRun = 5;
// After a damaged packet the walk resynchronises on three sync bytes in a
// row.
constexpr uint32_t kResyncRun = 3;

// The file is read in chunks of this size, and its end in windows of it.
constexpr size_t kChunkSize = 65536;
// Program tables repeat at least every few tenths of a second: they are
// looked for in this much of the stream before its packets are classified
// by their PES stream ids instead.
constexpr uint64_t kTableSearchLimit = 524288;
// The bytes of one PES packet kept for its stream's header: parameter sets
// and sequence headers open an access unit, audio frame headers open the
// payload.
constexpr size_t kPesCaptureLimit = 32768;

// Stream types of PES data a program map may leave unnamed: private data,
// and the user-private range.
constexpr uint8_t kTypePrivatePes = 0x06;
constexpr uint8_t kFirstUserPrivateType = 0x80;

// Transport packet header fields.
constexpr uint8_t kTransportError = 0x80;
constexpr uint8_t kUnitStart = 0x40;
constexpr uint8_t kAdaptationPresent = 0x2;
constexpr uint8_t kPayloadPresent = 0x1;
constexpr uint32_t kMaxAdaptationLength = kTsPayloadSize - kAdaptationLengthSize;

// ATSC program and system information: master guide, terrestrial and
// cable virtual channel and rating region tables, in sections with the
// syntax and private indicators set.
constexpr uint8_t kAtscFirstTable = 0xC7;
constexpr uint8_t kAtscLastTable = 0xCA;
constexpr uint8_t kAtscSectionFlags = 0xF0;

// Durations of a day or more from stamps this close in the file are taken
// for a clock that jumped, not for a day of media.
constexpr int64_t kMaxDurationMs = 86400000;
constexpr uint64_t kDayDistance = 64ull << 20;

// The first offset at or after from where a sync byte starts a run of
// packets (each of the next positions that the data holds has one), or
// size.
size_t NextPacketRun(const uint8_t* data, size_t size, size_t from, uint32_t packet) {
  for (size_t at = from; at < size && size - at >= kTsPacketSize; ++at) {
    bool run = true;
    for (uint32_t i = 0; i < kResyncRun && run; ++i) {
      uint64_t k = at + uint64_t{i} * packet;
      run = k >= size || data[k] == kSyncByte;
    }
    if (run) return at;
  }
  return size;
}

}  // namespace

bool FindTransportLayout(const uint8_t* data, size_t size, uint64_t fileSize, size_t lastStart,
                         TransportLayout* layout) {
  const size_t starts = lastStart < size ? lastStart + 1 : size;
  for (size_t s = 0; s < starts; ++s) {
    const void* sync = std::memchr(data + s, kSyncByte, starts - s);
    if (sync == nullptr) return false;
    s = static_cast<size_t>(static_cast<const uint8_t*>(sync) - data);
    for (uint32_t packet : kPacketSizes) {
      bool run = true;
      for (uint32_t i = 1; i < kSyncRun && run; ++i) {
        uint64_t at = s + uint64_t{i} * packet;
        if (at >= fileSize) break;  // the file holds fewer packets
        run = at < size && data[at] == kSyncByte;
      }
      if (!run) continue;
      layout->firstSync = s;
      layout->packetSize = packet;
      layout->prefix = packet == kTimeCodedPacketSize ? kTimeCodeSize : 0;
      return true;
    }
  }
  return false;
}

TransportStreamScan::TransportStreamScan(ByteReader* reader, uint64_t fileSize, const uint8_t* head,
                                         size_t headSize, const TransportLayout& layout)
    : reader_(reader), file_size_(fileSize), head_(head), head_size_(headSize), layout_(layout) {}

void TransportStreamScan::Run() {
  Walk(layout_.firstSync, Phase::kTables);
  // The streams are read from the first packet when the tables came in the
  // head (still in memory), otherwise from the program map on.
  uint64_t from = pmt_read_ && pmt_position_ >= head_size_ ? pmt_position_ : layout_.firstSync;
  Walk(from, Phase::kStreams);
  ScanTail();
  ComputeDuration();
  result_.tablesRead = pmt_read_;
  result_.stampsSeen = first_pts_known_;
  result_.videoCodec = video_.codec;
  result_.audioCodec = audio_.codec;
  result_.videoStreamType = video_.streamType;
  result_.audioStreamType = audio_.streamType;
  result_.videoRead = video_.headerRead;
  result_.audioRead = audio_.headerRead;
}

const uint8_t* TransportStreamScan::Chunk(uint64_t offset, size_t* size) {
  if (offset < head_size_) {
    *size = head_size_ - static_cast<size_t>(offset);
    if (*size >= kTsPacketSize || head_size_ >= file_size_) return head_ + offset;
  }
  if (chunk_ && offset >= chunk_start_ && offset - chunk_start_ < chunk_size_) {
    *size = chunk_size_ - static_cast<size_t>(offset - chunk_start_);
    if (*size >= kTsPacketSize || chunk_start_ + chunk_size_ >= file_size_) {
      return chunk_.get() + (offset - chunk_start_);
    }
  }
  *size = 0;
  if (offset >= file_size_) return nullptr;
  if (!chunk_) {
    chunk_.reset(new (std::nothrow) uint8_t[kChunkSize]);
    if (!chunk_) return nullptr;
  }
  chunk_size_ = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      !reader_->Seek(static_cast<int64_t>(offset), kSeekBegin)) {
    return nullptr;
  }
  chunk_start_ = offset;
  chunk_size_ = reader_->ReadBytes(chunk_.get(), kChunkSize);
  *size = chunk_size_;
  return chunk_size_ > 0 ? chunk_.get() : nullptr;
}

uint64_t TransportStreamScan::Walk(uint64_t from, Phase phase) {
  const uint32_t packet = layout_.packetSize;
  const uint64_t limit = phase == Phase::kTables ? kTableSearchLimit : kScanLimit;
  uint64_t position = from;
  bool done = PhaseDone(phase);
  while (!done && position < file_size_ && position - layout_.firstSync < limit) {
    size_t available = 0;
    const uint8_t* data = Chunk(position, &available);
    if (data == nullptr || available < kTsPacketSize) break;
    size_t at = 0;
    while (at < available && available - at >= kTsPacketSize) {
      if (data[at] != kSyncByte) {
        // Lost sync: go on where a short run of packets starts.
        at = NextPacketRun(data, available, at + 1, packet);
        continue;
      }
      HandlePacket(data + at, position + at, phase, done);
      if (!done && PhaseDone(phase)) done = true;
      at += packet;
    }
    // A packet cut off at the end of the chunk starts the next one.
    position += at;
  }
  return position;
}

bool TransportStreamScan::PhaseDone(Phase phase) const {
  if (phase == Phase::kTables) return pmt_read_;
  bool video_done = video_.active ? video_.headerRead : pmt_read_;
  bool audio_done = audio_.active ? audio_.headerRead : pmt_read_;
  bool timing_done = timing_pid_ == kPidNull ? pmt_read_ : first_pts_known_;
  return video_done && audio_done && timing_done && undetermined_.empty();
}

void TransportStreamScan::HandlePacket(const uint8_t* packet, uint64_t position, Phase phase,
                                       bool draining) {
  if (packet[1] & kTransportError) return;
  bool unit_start = (packet[1] & kUnitStart) != 0;
  uint16_t pid = static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  uint8_t control = (packet[3] >> 4) & 3;
  size_t offset = kTsHeaderSize;
  if (control & kAdaptationPresent) {
    uint32_t length = packet[kTsHeaderSize];
    if (length > kMaxAdaptationLength) return;
    offset += kAdaptationLengthSize + length;
  }
  if (!(control & kPayloadPresent) || offset >= kTsPacketSize) return;
  const uint8_t* payload = packet + offset;
  size_t size = kTsPacketSize - offset;

  if (pid == kPidAtscBase) {
    HandleAtsc(unit_start, payload, size);
    return;
  }
  // Once a phase is done, the rest of the chunk in memory is looked at for
  // the ATSC tables alone.
  if (pid == kPidNull || draining) return;
  if (phase == Phase::kTables) {
    if (pid == kPidProgramAssociation || (pat_read_ && pid == pmt_pid_)) {
      pmt_position_ = position;
      HandleTablePacket(pid, unit_start, payload, size);
    }
    return;
  }
  if (pid == kPidProgramAssociation || pid == pmt_pid_) return;
  if (unit_start && !pmt_read_) {
    AdoptByStreamId(pid, payload, size);
  } else if (unit_start && !undetermined_.empty()) {
    auto it = std::find(undetermined_.begin(), undetermined_.end(), pid);
    if (it != undetermined_.end()) {
      undetermined_.erase(it);
      AdoptByStreamId(pid, payload, size);
    }
  }
  if (video_.active && pid == video_.pid) {
    HandleStreamPacket(&video_, unit_start, payload, size, position);
  } else if (audio_.active && pid == audio_.pid) {
    HandleStreamPacket(&audio_, unit_start, payload, size, position);
  }
}

void TransportStreamScan::HandleAtsc(bool unitStart, const uint8_t* payload, size_t size) {
  if (result_.atsc || !unitStart) return;
  size_t pointer = payload[0];
  if (pointer > size - 1 || size - 1 - pointer < 2) return;
  const uint8_t* section = payload + 1 + pointer;
  result_.atsc = section[0] >= kAtscFirstTable && section[0] <= kAtscLastTable &&
                 (section[1] & kAtscSectionFlags) == kAtscSectionFlags;
}

void TransportStreamScan::HandleTablePacket(uint16_t pid, bool unitStart, const uint8_t* payload,
                                            size_t size) {
  Section* s = pid == kPidProgramAssociation ? &pat_section_ : &pmt_section_;
  const uint8_t* start = payload;
  size_t count = size;
  if (unitStart) {
    size_t pointer = payload[0];
    if (pointer > size - 1) {
      s->collecting = false;
      return;
    }
    // The bytes before the pointer's target end the section in progress.
    if (s->collecting) {
      s->bytes.insert(s->bytes.end(), payload + 1, payload + 1 + pointer);
      if (s->bytes.size() >= kSectionHeaderSize &&
          s->bytes.size() >= SectionSize(s->bytes.data())) {
        TableSection(pid, s->bytes.data(), s->bytes.size());
      }
    }
    s->bytes.clear();
    s->collecting = true;
    start = payload + 1 + pointer;
    count = size - 1 - pointer;
  } else if (!s->collecting) {
    return;
  }
  s->bytes.insert(s->bytes.end(), start, start + count);
  if (s->bytes.size() < kSectionHeaderSize) return;
  size_t whole = SectionSize(s->bytes.data());
  if (whole > kMaxSectionSize) {
    s->collecting = false;
    return;
  }
  if (s->bytes.size() >= whole) {
    s->collecting = false;
    TableSection(pid, s->bytes.data(), whole);
  }
}

void TransportStreamScan::TableSection(uint16_t pid, const uint8_t* section, size_t size) {
  if (pid == kPidProgramAssociation) {
    if (pat_read_) return;
    uint16_t number = 0;
    uint16_t map_pid = 0;
    if (!ReadProgramAssociation(section, size, &number, &map_pid)) return;
    if (map_pid == kPidProgramAssociation || map_pid == kPidNull) return;
    program_number_ = number;
    pmt_pid_ = map_pid;
    pat_read_ = true;
    return;
  }
  if (pmt_read_ || size < 5 || LoadU16BE(section + 3) != program_number_) return;
  std::vector<ProgramStream> streams;
  if (!ReadProgramMap(section, size, &streams)) return;
  pmt_read_ = true;
  ChooseStreams(streams);
}

void TransportStreamScan::ChooseStreams(const std::vector<ProgramStream>& streams) {
  for (const ProgramStream& s : streams) {
    switch (KindOf(s.codec)) {
      case EsKind::kVideo:
        ++result_.videoStreams;
        if (!video_.active) {
          video_.active = true;
          video_.pid = s.pid;
          video_.codec = s.codec;
          video_.streamType = s.streamType;
        }
        break;
      case EsKind::kAudio:
        ++result_.audioStreams;
        if (!audio_.active) {
          audio_.active = true;
          audio_.pid = s.pid;
          audio_.codec = s.codec;
          audio_.streamType = s.streamType;
        }
        break;
      case EsKind::kSubtitle: ++result_.subtitleStreams; break;
      default:
        // Private PES data without a descriptor that names it: its first
        // packet's stream id and header tell.
        if (s.streamType == kTypePrivatePes || s.streamType >= kFirstUserPrivateType) {
          undetermined_.push_back(s.pid);
        }
        break;
    }
  }
  // A stream listed twice is read once, as video.
  if (audio_.active && video_.active && audio_.pid == video_.pid) audio_.active = false;
  timing_pid_ = video_.active ? video_.pid : audio_.active ? audio_.pid : kPidNull;
}

void TransportStreamScan::AdoptByStreamId(uint16_t pid, const uint8_t* payload, size_t size) {
  PesHeader h;
  if (!ReadPesHeader(payload, size, &h)) return;
  EsKind kind = EsKind::kOther;
  if (h.streamId >= kCodeFirstVideo && h.streamId <= kCodeLastVideo) kind = EsKind::kVideo;
  if ((h.streamId >= kCodeFirstAudio && h.streamId <= kCodeLastAudio) ||
      h.streamId == kCodePrivateStream1) {
    kind = EsKind::kAudio;
  }
  if (kind == EsKind::kOther) return;
  if (std::find(adopted_.begin(), adopted_.end(), pid) != adopted_.end()) return;
  adopted_.push_back(pid);
  Stream* stream = kind == EsKind::kVideo ? &video_ : &audio_;
  if (kind == EsKind::kVideo) {
    ++result_.videoStreams;
  } else {
    ++result_.audioStreams;
  }
  if (stream->active) return;
  stream->active = true;
  stream->pid = pid;
  // The codec is told by the stream's own header.
  stream->codec = EsCodec::kUnknown;
  stream->streamId = h.streamId;
  if (kind == EsKind::kVideo || timing_pid_ == kPidNull) {
    timing_pid_ = pid;
    first_pts_known_ = false;
  }
}

void TransportStreamScan::HandleStreamPacket(Stream* stream, bool unitStart, const uint8_t* payload,
                                             size_t size, uint64_t position) {
  if (unitStart) {
    if (stream->collecting) FinishPes(stream);
    PesHeader h;
    if (!ReadPesHeader(payload, size, &h)) {
      stream->collecting = false;
      return;
    }
    result_.pesFound = true;
    if (h.hasPts && stream->pid == timing_pid_) NoteTimestamp(h.pts, position);
    if (h.hasPts && stream == &video_) NoteFrameStep(h.hasDts ? h.dts : h.pts, false);
    if (stream->headerRead) return;
    stream->collecting = true;
    stream->payload.clear();
    stream->expected = h.packetLength == 0 ? 0 : h.packetLength + kPesPrefixSize - h.headerSize;
    // Room for what the packet announces, as far as it is kept, at once:
    // the transport packet that completes it may carry bytes past it.
    const size_t kept = stream->expected == 0 ? kPesCaptureLimit : stream->expected;
    stream->payload.reserve(std::min<size_t>(kept + kTsPayloadSize, kPesCaptureLimit));
    payload += h.headerSize;
    size -= h.headerSize;
  } else if (!stream->collecting) {
    return;
  }
  size_t room = kPesCaptureLimit - stream->payload.size();
  stream->payload.insert(stream->payload.end(), payload, payload + std::min(room, size));
  if (stream->payload.size() >= kPesCaptureLimit ||
      (stream->expected != 0 && stream->payload.size() >= stream->expected)) {
    FinishPes(stream);
  }
}

void TransportStreamScan::FinishPes(Stream* stream) {
  stream->collecting = false;
  const uint8_t* data = stream->payload.data();
  size_t size = stream->payload.size();
  bool video = stream == &video_;
  if (stream->codec != EsCodec::kUnknown) {
    stream->headerRead = video ? ReadVideoStream(stream->codec, data, size, &result_.video)
                               : ReadAudioStream(stream->codec, data, size, &result_.audio);
  } else if (video) {
    // A stream no table names: its own header tells the codec.
    for (EsCodec codec : {EsCodec::kMpegVideo, EsCodec::kH264, EsCodec::kH265}) {
      if (ReadVideoStream(codec, data, size, &result_.video)) {
        stream->codec = codec;
        stream->headerRead = true;
        break;
      }
    }
  } else {
    // Private stream 1 carries AC-3, E-AC-3 or DTS; the MPEG audio ids
    // carry MPEG audio or AAC.
    static constexpr EsCodec kMpegIds[] = {EsCodec::kMpegAudio, EsCodec::kAacAdts};
    static constexpr EsCodec kPrivateIds[] = {EsCodec::kAc3, EsCodec::kEac3, EsCodec::kDts};
    bool private_stream = stream->streamId == kCodePrivateStream1;
    const EsCodec* codecs = private_stream ? kPrivateIds : kMpegIds;
    size_t count = private_stream ? 3 : 2;
    for (size_t i = 0; i < count; ++i) {
      if (ReadAudioStream(codecs[i], data, size, &result_.audio)) {
        stream->codec = codecs[i];
        stream->headerRead = true;
        break;
      }
    }
  }
  stream->payload.clear();
}

void TransportStreamScan::NoteTimestamp(int64_t pts, uint64_t position) {
  if (!first_pts_known_) {
    first_pts_known_ = true;
    first_pts_ = pts;
    first_pts_position_ = position;
    earliest_ = 0;
    latest_ = 0;
    latest_position_ = position;
    return;
  }
  int64_t d = TimestampDistance(first_pts_, pts);
  earliest_ = std::min(earliest_, d);
  if (d > latest_) {
    latest_ = d;
    latest_position_ = position;
  }
}

const uint8_t* TransportStreamScan::TailWindow(uint64_t start, uint64_t end, size_t* size) {
  *size = 0;
  if (end <= head_size_) {
    *size = static_cast<size_t>(end - start);
    return head_ + start;
  }
  if (!chunk_) {
    chunk_.reset(new (std::nothrow) uint8_t[kChunkSize]);
    if (!chunk_) return nullptr;
  }
  chunk_size_ = 0;
  if (start > static_cast<uint64_t>(INT64_MAX) ||
      !reader_->Seek(static_cast<int64_t>(start), kSeekBegin)) {
    return nullptr;
  }
  chunk_start_ = start;
  chunk_size_ = reader_->ReadBytes(chunk_.get(), static_cast<uint32_t>(end - start));
  *size = chunk_size_;
  return chunk_.get();
}

void TransportStreamScan::NoteFrameStep(int64_t stamp, bool fresh) {
  if (has_step_stamp_ && !fresh) {
    int64_t step = TimestampDistance(step_stamp_, stamp);
    if (step > 0 && (frame_step_ == 0 || step < frame_step_)) frame_step_ = step;
  }
  step_stamp_ = stamp;
  has_step_stamp_ = true;
}

void TransportStreamScan::ScanTail() {
  if (!first_pts_known_) return;
  const uint32_t packet = layout_.packetSize;
  uint64_t window_end = file_size_;
  uint64_t scanned = 0;
  while (scanned < kScanLimit && window_end > layout_.firstSync) {
    uint64_t window_start = window_end > kChunkSize ? window_end - kChunkSize : 0;
    window_start = std::max<uint64_t>(window_start, layout_.firstSync);
    size_t available = 0;
    const uint8_t* data = TailWindow(window_start, window_end, &available);
    if (data == nullptr || available == 0) return;
    // The first packet start the layout puts in the window, or where the
    // packets run when bytes were lost before it.
    uint64_t into = (window_start - layout_.firstSync) % packet;
    size_t at = static_cast<size_t>(into == 0 ? 0 : packet - into);
    if (at < available && data[at] != kSyncByte) at = NextPacketRun(data, available, 0, packet);
    bool found = false;
    while (at < available && available - at >= kTsPacketSize) {
      const uint8_t* p = data + at;
      if (p[0] != kSyncByte) {
        at = NextPacketRun(data, available, at + 1, packet);
        continue;
      }
      uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
      uint8_t control = (p[3] >> 4) & 3;
      if (pid == timing_pid_ && (p[1] & kUnitStart) && !(p[1] & kTransportError) &&
          (control & kPayloadPresent)) {
        size_t offset = kTsHeaderSize;
        if (control & kAdaptationPresent) offset += kAdaptationLengthSize + p[kTsHeaderSize];
        PesHeader h;
        if (offset < kTsPacketSize && ReadPesHeader(p + offset, kTsPacketSize - offset, &h) &&
            h.hasPts) {
          NoteTimestamp(h.pts, window_start + at);
          if (video_.active && pid == video_.pid) NoteFrameStep(h.hasDts ? h.dts : h.pts, !found);
          found = true;
        }
      }
      if (packet > available - at) break;
      at += packet;
    }
    if (found || window_start <= layout_.firstSync) return;
    scanned += window_end - window_start;
    // Windows overlap by a packet, so that one cut at a window's start is
    // whole in the next.
    window_end = window_start + kTsPacketSize;
  }
}

void TransportStreamScan::ComputeDuration() {
  // Video without timing in its header: the step between the decoding
  // times of consecutive pictures gives the rate.
  if (video_.headerRead && result_.video.frameRate <= 0.0 && frame_step_ > 0) {
    result_.video.frameRate = static_cast<double>(kTicksPerSecond) / frame_step_;
  }
  if (!first_pts_known_ || latest_ <= earliest_) return;
  double ticks = static_cast<double>(latest_ - earliest_);
  // The stamps mark where frames begin: the last frame lasts one period.
  bool timing_is_video = video_.active && timing_pid_ == video_.pid;
  if (timing_is_video && video_.headerRead && result_.video.frameRate > 0.0) {
    ticks += kTicksPerSecond / result_.video.frameRate;
  } else if (!timing_is_video && audio_.headerRead && result_.audio.sampleRate != 0) {
    ticks += static_cast<double>(kTicksPerSecond) * result_.audio.frameSamples /
             result_.audio.sampleRate;
  }
  int64_t ms = DoubleToInt64(ticks / kTicksPerMs + 0.5);
  uint64_t apart = latest_position_ > first_pts_position_ ? latest_position_ - first_pts_position_
                                                          : first_pts_position_ - latest_position_;
  if (ms >= kMaxDurationMs && apart < kDayDistance) return;
  if (ms <= 0 || ms > UINT32_MAX) return;
  result_.hasDuration = true;
  result_.durationMs = static_cast<uint32_t>(ms);
}

}  // namespace klarvo
