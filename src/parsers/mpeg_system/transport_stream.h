// Transport streams read by their program tables: 188-, 192- (a 4-byte time
// code before each packet) and 204- or 208-byte packets (error-correction
// bytes after them). The program association table names the first
// program's map; the map names its elementary streams. The first video and
// the first audio stream's PES packets are reassembled, bounded, until their
// headers are read; the duration runs from the first time stamp of the
// video (else audio) stream to the last one found near the end of the file.
#ifndef KLARVO_PARSERS_MPEG_SYSTEM_TRANSPORT_STREAM_H
#define KLARVO_PARSERS_MPEG_SYSTEM_TRANSPORT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/byte_reader.h"
#include "parsers/mpeg_system/elementary_stream.h"
#include "parsers/mpeg_system/transport_tables.h"

namespace klarvo {

struct TransportLayout {
  uint64_t firstSync = 0;   // file offset of the first packet's sync byte
  uint32_t packetSize = 0;  // 188, 192, 204 or 208
  // Bytes before the sync byte in each packet (the time code of 192-byte
  // packets).
  uint32_t prefix = 0;
};

// Looks in the first size bytes of a file of fileSize bytes for the sync
// byte at five consecutive packet positions (at every position the file
// holds, when it holds fewer than five packets from there); the earliest
// start at or before lastStart wins, and at one start the packet sizes are
// tried in the order 188, 192, 204, 208.
bool FindTransportLayout(const uint8_t* data, size_t size, uint64_t fileSize, size_t lastStart,
                         TransportLayout* layout);

struct TransportResult {
  bool tablesRead = false;  // a program association and program map
  bool pesFound = false;    // a PES packet with valid markers
  bool atsc = false;        // ATSC program and system information tables
  uint32_t videoStreams = 0;
  uint32_t audioStreams = 0;
  uint32_t subtitleStreams = 0;
  EsCodec videoCodec = EsCodec::kUnknown;
  EsCodec audioCodec = EsCodec::kUnknown;
  uint8_t videoStreamType = 0;
  uint8_t audioStreamType = 0;
  bool videoRead = false;
  bool audioRead = false;
  VideoStreamInfo video;
  AudioStreamInfo audio;
  bool stampsSeen = false;  // the timing stream had time stamps
  bool hasDuration = false;
  uint32_t durationMs = 0;
};

class TransportStreamScan {
 public:
  // head holds the file's first headSize bytes (it stays the caller's).
  TransportStreamScan(ByteReader* reader, uint64_t fileSize, const uint8_t* head, size_t headSize,
                      const TransportLayout& layout);
  TransportStreamScan(const TransportStreamScan&) = delete;
  TransportStreamScan& operator=(const TransportStreamScan&) = delete;

  // The forward pass and the tail scan.
  void Run();
  const TransportResult& result() const { return result_; }

 private:
  // One elementary stream whose header is wanted, and its PES packet being
  // put together.
  struct Stream {
    uint16_t pid = 0;
    EsCodec codec = EsCodec::kUnknown;
    bool active = false;      // a stream was chosen
    bool headerRead = false;  // its header was read
    bool collecting = false;  // the bytes of a PES packet are being gathered
    uint32_t expected = 0;    // payload bytes the PES length announces; 0: open
    uint8_t streamId = 0;     // of a stream no table names
    uint8_t streamType = 0;   // of a stream the program map names
    std::vector<uint8_t> payload;
  };
  // A section (PAT or PMT) being put together from the packets of a PID.
  struct Section {
    bool collecting = false;
    std::vector<uint8_t> bytes;
  };
  enum class Phase { kTables, kStreams };

  // Walks the packets from the file offset from (a packet start) on, in
  // chunks, until the phase is done or the scan limit; the offset where it
  // stopped.
  uint64_t Walk(uint64_t from, Phase phase);
  const uint8_t* Chunk(uint64_t offset, size_t* size);
  // Handles the 188 bytes of one packet at file offset position; draining:
  // the phase is done, the rest of the chunk is looked at.
  void HandlePacket(const uint8_t* packet, uint64_t position, Phase phase, bool draining);
  bool PhaseDone(Phase phase) const;

  void HandleTablePacket(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size);
  void TableSection(uint16_t pid, const uint8_t* section, size_t size);
  void HandleAtsc(bool unitStart, const uint8_t* payload, size_t size);
  void HandleStreamPacket(Stream* stream, bool unitStart, const uint8_t* payload, size_t size,
                          uint64_t position);
  // A PID no table names (there is no program map, or the map leaves the
  // codec of a private stream open): counted and chosen by the stream id of
  // its first PES packet, the codec told by the header read later.
  void AdoptByStreamId(uint16_t pid, const uint8_t* payload, size_t size);
  void FinishPes(Stream* stream);
  void NoteTimestamp(int64_t pts, uint64_t position);
  // The decoding time of a video PES packet; fresh: the packet before it
  // was not the stream's previous one.
  void NoteFrameStep(int64_t stamp, bool fresh);
  void ChooseStreams(const std::vector<ProgramStream>& streams);

  // The bytes of the file from start to end (at most a chunk).
  const uint8_t* TailWindow(uint64_t start, uint64_t end, size_t* size);
  void ScanTail();
  void ComputeDuration();

  ByteReader* reader_;
  uint64_t file_size_;
  const uint8_t* head_;
  size_t head_size_;
  TransportLayout layout_;
  std::unique_ptr<uint8_t[]> chunk_;
  uint64_t chunk_start_ = 0;
  size_t chunk_size_ = 0;

  uint16_t pmt_pid_ = kPidNull;
  uint16_t program_number_ = 0;
  bool pat_read_ = false;
  bool pmt_read_ = false;
  uint64_t pmt_position_ = 0;
  Section pat_section_;
  Section pmt_section_;
  std::vector<uint16_t> adopted_;       // PIDs counted by their stream id
  std::vector<uint16_t> undetermined_;  // private PIDs not yet seen

  Stream video_;
  Stream audio_;
  // The stream whose time stamps give the duration: video, else audio.
  uint16_t timing_pid_ = kPidNull;
  bool first_pts_known_ = false;
  int64_t first_pts_ = 0;
  uint64_t first_pts_position_ = 0;
  int64_t earliest_ = 0;  // lowest stamp seen, as a distance from the first
  int64_t latest_ = 0;    // highest stamp seen, likewise
  uint64_t latest_position_ = 0;
  // The smallest step between consecutive video decoding times.
  bool has_step_stamp_ = false;
  int64_t step_stamp_ = 0;
  int64_t frame_step_ = 0;

  TransportResult result_;
};

}  // namespace klarvo

#endif
