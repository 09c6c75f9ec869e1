// MPEG-1 and MPEG-2 program streams (pack headers, a system header, PES
// packets) and MPEG-1/2 elementary video. The forward pass walks the
// packets from the start of the file until the first video and audio
// stream's headers are read; the end of the file is then walked in one
// region, grown while it holds no time of the stream, for the last time
// stamp or group of pictures and the pictures after it. The region is read
// in pieces: what is found does not depend on where they are cut.
#ifndef KLARVO_PARSERS_MPEG_SYSTEM_PROGRAM_STREAM_H
#define KLARVO_PARSERS_MPEG_SYSTEM_PROGRAM_STREAM_H

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/byte_reader.h"
#include "parsers/mpeg_system/elementary_stream.h"
#include "parsers/mpeg_system/pes_header.h"
#include "parsers/mpeg_system/picture_tally.h"

namespace klarvo {

struct ProgramResult {
  // Packets chained at the positions their lengths give, or an elementary
  // video stream: the file is one of these.
  bool structured = false;
  bool elementary = false;
  uint32_t subtype = 0;  // 100 MPEG-1 packs (and MPEG-1 video), 101 MPEG-2
  uint32_t videoStreams = 0;
  uint32_t audioStreams = 0;
  uint32_t subtitleStreams = 0;
  bool videoRead = false;
  bool audioRead = false;
  VideoStreamInfo video;
  AudioStreamInfo audio;
  bool hasDuration = false;
  uint32_t durationMs = 0;
};

class ProgramStreamScan {
 public:
  // The bytes the tail scan reads at a time, at most: with the walk's
  // buffers gone, the open holds no more than this while it reads the tail.
  static constexpr size_t kTailPiece = 229376;

  // head holds the file's first headSize bytes; the scan takes it over, and
  // once the walk is over the tail scan may read the end of the file into
  // it, or free it before it needs a larger buffer (so the two are never
  // held at once). tailPiece: the tail's pieces are at most this large.
  ProgramStreamScan(ByteReader* reader, uint64_t fileSize, std::unique_ptr<uint8_t[]> head,
                    size_t headSize, size_t tailPiece = kTailPiece);
  ProgramStreamScan(const ProgramStreamScan&) = delete;
  ProgramStreamScan& operator=(const ProgramStreamScan&) = delete;

  void Run();
  const ProgramResult& result() const { return result_; }

 private:
  // A unit of the stream at a position: a pack header, the system header,
  // the program end code or a PES packet.
  struct Unit {
    uint8_t code = 0;
    size_t size = 0;  // bytes from the start code to the next unit
    PesHeader pes;
  };
  // The streams are told apart by stream id; private stream 1 by the
  // sub-stream id that opens its payload (keys 0x100 and up).
  static constexpr uint32_t kPrivateKeyBase = 0x100;
  struct Stream {
    bool chosen = false;
    uint32_t key = 0;
    EsCodec codec = EsCodec::kUnknown;
    size_t skip = 0;  // sub-stream header bytes before the payload
    bool headerRead = false;
    std::vector<uint8_t> bytes;  // payload gathered for the header
    bool stamped = false;        // a first time stamp is known
    int64_t firstPts = 0;
    int64_t earliest = 0;  // lowest stamp, as a distance from the first
  };

  bool ReadUnit(const uint8_t* data, size_t size, Unit* unit);
  const uint8_t* Region(uint64_t offset, size_t want, size_t* size);
  // The tail region from start to the end of the file: from the head when
  // it holds them all, else read in pieces into room the walk no longer
  // needs. False when none of it arrived.
  bool StartTail(uint64_t start);
  // Makes the window hold the region's bytes from at on, want of them or up
  // to its end; false when none from at arrived.
  bool TailWindow(uint64_t at, size_t want) {
    if (at >= window_start_ && window_size_ - (at - window_start_) >= want &&
        at - window_start_ < window_size_) {
      return true;
    }
    return FillTailWindow(at, want);
  }
  bool FillTailWindow(uint64_t at, size_t want);
  // The first offset at or after from where a system unit starts, or the
  // region's end.
  uint64_t TailSearch(uint64_t from);
  // Hands the region's bytes from..to to the tally.
  void TallyTail(uint64_t from, uint64_t to, PictureTally* tally);
  void Walk();
  bool WalkDone() const;
  void HandlePes(const Unit& unit, const uint8_t* data, size_t available);
  void ReadSystemHeader(const uint8_t* data, size_t size);
  void Gather(Stream* stream, bool video, const uint8_t* payload, size_t size,
              const PesHeader& pes);
  void RunElementary();
  void ScanTail();
  void ComputeDuration();

  ByteReader* reader_;
  uint64_t file_size_;
  std::unique_ptr<uint8_t[]> head_owned_;
  uint8_t* head_;
  size_t head_size_;
  size_t head_capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_capacity_ = 0;
  size_t tail_piece_;

  // The tail region's bytes in memory: window_ holds those from
  // window_start_ on; the region ends at tail_end_ (where the file's bytes
  // stopped arriving, if sooner). Pieces are read into room_.
  const uint8_t* window_ = nullptr;
  uint64_t window_start_ = 0;
  size_t window_size_ = 0;
  uint64_t tail_end_ = 0;
  uint8_t* room_ = nullptr;
  size_t room_size_ = 0;
  uint64_t read_at_ = 0;  // where the reader stands

  Stream video_;
  Stream audio_;
  bool first_gop_known_ = false;
  uint32_t first_gop_ms_ = 0;
  std::bitset<16> video_ids_;
  std::bitset<32> audio_ids_;
  std::bitset<256> private_audio_ids_;
  std::bitset<256> subtitle_ids_;
  // What the system header announces: streams of either kind.
  bool system_header_ = false;
  bool expects_video_ = true;
  bool expects_audio_ = true;

  // The tail: the last time stamp of the timing stream and, for video, the
  // frames from the group of pictures of the last stamped picture to the
  // end (pictures carry their place in display order, so reordered
  // pictures count right), the highest stamp; the last GOP time code and
  // the frames of its group.
  bool last_pts_known_ = false;
  int64_t last_pts_ = 0;
  uint32_t last_pts_tref_ = 0;
  uint32_t frames_from_pts_gop_ = 0;
  int64_t highest_stamp_ = 0;  // as a distance from the first stamp
  bool last_gop_known_ = false;
  uint32_t last_gop_ms_ = 0;
  uint32_t frames_after_gop_ = 0;
  bool tail_whole_ = false;  // the tail region was the whole file
  uint32_t pictures_in_file_ = 0;
  // The display place of the first stamped video picture in its group.
  uint32_t first_tref_ = 0;

  ProgramResult result_;
};

}  // namespace klarvo

#endif
