// The parser for RIFF files of form "WAVE" (WAV) and "AVI " (AVI, OpenDML
// and DV files among them). A WAV file is known from its format chunk alone;
// an AVI file is walked chunk by chunk through its nested lists.
#ifndef KLARVO_PARSERS_RIFF_RIFF_PARSER_H
#define KLARVO_PARSERS_RIFF_RIFF_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "model/property_store.h"
#include "model/wave_format.h"
#include "parsers/riff/riff_chunks.h"

namespace klarvo {

class RiffParser final : public MediaParser {
 public:
  RiffParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

  // Lists nest at most this deep. Real AVI files use three levels ("hdrl",
  // "strl", "odml"); sixteen leaves room for any writer while keeping the
  // walk's recursion small and bounded.
  static constexpr int kMaxListDepth = 16;
  // The part of the "movi" list searched for the MPEG-4 Visual profile: the
  // first frames carry it, and the scan must not read a whole movie.
  static constexpr uint64_t kMoviScanLimit = 524288;
  // A WAV file's chunks looked at for tags; files hold a handful.
  static constexpr int kMaxWaveChunks = 64;
  // "INFO" entries are short texts; a larger one is not a tag list.
  static constexpr uint64_t kMaxInfoEntrySize = 1048576;
  // The largest "idx1" read to measure variable-rate audio: 262,144 entries,
  // the chunks of about three hours of video and audio at 25 frames per
  // second. A larger index is not read and leaves such a stream's rate 0.
  static constexpr uint64_t kMaxIndexRead = 4194304;
  // Audio streams tracked for the bit rates; files hold a handful.
  static constexpr size_t kMaxAudioStreams = 64;

 private:
  // Sub-types of an AVI file (property 2), decided by its video stream.
  enum VideoKind : uint32_t {
    kPlainAvi = KVO_SUBTYPE_RIFF,
    kInterleavedDv = KVO_SUBTYPE_AVI_INTERLEAVED_DV,
    kDv = KVO_SUBTYPE_AVI_DV,
    kMotionJpeg = KVO_SUBTYPE_AVI_MJPEG,
    kMpeg4 = KVO_SUBTYPE_AVI_MPEG4,
  };

  using ChunkHandler = void (RiffParser::*)();
  struct ChunkEntry {
    uint32_t id;
    ChunkHandler handle;
  };
  static const ChunkEntry kChunkHandlers[];

  int32_t ParseWave(uint64_t riffSize);
  // An RF64 or BW64 file: the "ds64" chunk first, then the WAVE form.
  int32_t ParseWave64();
  int32_t ParseAvi(uint32_t riffSize);
  // Reads an extensible format's sub-format GUID from the reader standing
  // just after the 16-byte structure, left bytes of the chunk remaining;
  // false when the chunk holds none.
  bool ReadSubformat(uint32_t left, uint8_t guid[16]);
  // The sub-format GUID of an extensible block, the reader standing after
  // its cbSize field.
  bool ReadExtensionGuid(uint8_t guid[16]);
  // After the walk: the byte rate of variable-rate audio from the index and
  // the video bit rate from the "movi" list.
  void StoreAviBitRates();
  // Adds the sizes of each audio stream's chunks listed in "idx1"; false
  // when there is no index or it is too large to read.
  bool SumIndexedAudio();
  void NoteIndex();
  // Walks the chunks of one list body of length bytes, depth lists below the
  // RIFF form; false when the file must be rejected. *counted receives the
  // bytes the walk accounted for.
  bool WalkList(uint32_t listType, uint64_t length, int depth, uint64_t* counted);
  // Looks into the "movi" list for the MPEG-4 Visual profile, then moves to
  // the list's end; false when a chunk cannot be skipped or the end reached.
  bool ScanMovi(uint64_t length);
  // Searches one frame chunk for the visual object sequence start code;
  // true when the profile was found. *read receives the bytes read.
  bool SearchProfile(uint64_t size, uint64_t allowance, uint64_t* read);
  void ReadInfoText(uint32_t id, uint64_t size);
  // The chunks of a WAV file after the format chunk, from position to end:
  // the "INFO" list and an ID3v2 tag chunk; the sound is passed over.
  void ReadWaveTags(uint64_t position, uint64_t end);
  void ReadInfoList(uint64_t position, uint64_t end);
  // An ID3v2 tag chunk: its tags fill what "INFO" left empty.
  void ReadId3Chunk();
  void StoreStreamCounts();
  // The container type, sub-type, seekable flag and stream flags of a file
  // that is taken.
  void StoreContainer(uint32_t type);
  void HandleChunk(uint32_t id);
  // Moves the reader to target; false when the source refuses.
  bool SeekTo(uint64_t target);

  // Chunk handlers (avi_headers.cpp).
  void ReadMainHeader();
  void ReadExtendedHeader();
  void ReadStreamHeader();
  void ReadStreamFormat();
  void ReadVideoFormat();
  void ReadAudioFormat();
  void ReadDvFormat();
  // The duration in milliseconds that total frames make at frame_rate_.
  int32_t FramesToMs(uint32_t frames) const;
  void SetVideoKind(VideoKind kind);

  // An audio stream of an AVI file: its number (the order of its stream
  // header), header and byte rate (0 for variable-rate audio that states
  // none), and the bytes its chunks hold by the index.
  struct AudioStream {
    uint32_t number = 0;
    riff::StreamHeader header;
    uint32_t byteRate = 0;
    uint64_t indexedBytes = 0;
  };

  ByteReader* reader_;
  PropertyStore* store_;
  riff::MainHeader main_header_;
  riff::StreamHeader stream_header_;
  bool has_video_ = false;
  bool has_audio_ = false;
  double frame_rate_ = 0;
  int32_t duration_ms_ = 0;
  uint32_t video_kind_ = kPlainAvi;
  uint32_t audio_bit_rate_ = 0;
  // The MPEG-4 profile is looked for although the code sets no sub-type.
  bool scan_profile_ = false;
  uint64_t chunk_size_ = 0;          // data size of the chunk being handled
  uint32_t stream_count_ = 0;        // stream headers met so far
  uint32_t video_stream_count_ = 0;  // stream headers by type
  uint32_t audio_stream_count_ = 0;
  uint32_t text_stream_count_ = 0;
  // An ID3v2 chunk's tags, adopted after "INFO"; made when a file has one.
  std::unique_ptr<PropertyStore> id3_tags_;
  std::vector<AudioStream> audio_streams_;
  WaveFormat reported_audio_;  // the format of the last audio stream
  bool has_movi_ = false;
  uint64_t movi_size_ = 0;  // the "movi" list body, frames and their headers
  bool has_index_ = false;
  uint64_t index_start_ = 0;
  uint64_t index_size_ = 0;
};

}  // namespace klarvo

#endif
