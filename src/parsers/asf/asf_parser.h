// The parser for ASF files: WMA (audio only), WMV and ASF, and dvr-ms
// recordings. The header's sub-objects, the Data Object and whatever follows
// are walked as one flat sequence of objects up to the first index object;
// the stream records gathered on the way decide the container type.
#ifndef KLARVO_PARSERS_ASF_ASF_PARSER_H
#define KLARVO_PARSERS_ASF_ASF_PARSER_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/asf/asf_stream.h"

namespace klarvo {

class AsfParser final : public MediaParser {
 public:
  // type: the container type of the open hint (3, 258, 262), 0 while probing.
  AsfParser(ByteReader* reader, PropertyStore* store, int32_t type);
  int32_t Parse() override;

 private:
  // Reads the top-level objects after the Header Object's own fields up to
  // the first index object, the end of the data or an object that cannot be
  // passed over.
  void WalkObjects();

  // Object handlers: each is called with the reader just after the object's
  // identifier and size (size, as read) and reads the object field by field.
  void ReadFileProperties(uint64_t size);
  void ReadStreamProperties(uint64_t size);
  void ReadHeaderExtension(uint64_t size);
  void ReadStreamBitrates(uint64_t size);
  void ReadCodecList(uint64_t size);
  void ReadContentDescription(uint64_t size);
  void ReadExtendedContentDescription(uint64_t size);

  // Reads the Extended Stream Properties object inside the header extension,
  // size being the object's own size field.
  void ReadExtendedStreamProperties(uint64_t size);
  void ReadVideoMedia(asf::AsfStream* record);
  void ReadAudioMedia(asf::AsfStream* record, uint32_t type_specific_length);
  void ReadBinaryMedia(asf::AsfStream* record);

  // The record with that number, or null.
  asf::AsfStream* FindStream(uint32_t number);
  // The record with that number, created (as "other") when there is none.
  asf::AsfStream* FindOrAddStream(uint32_t number);
  // The name of the first codec-list entry with that type and information;
  // false when there is none.
  bool FindCodecName(uint16_t type, uint32_t info, std::u16string_view* name) const;
  // Stores the strongest video and audio streams and the container type;
  // false when there is neither.
  bool SelectStreams();
  // The frame rate of a video stream measured from the presentation times
  // in the first data packets; 0 when they tell none.
  double MeasureFrameRate(uint32_t stream_number);

  // Reads a text of byte_length bytes (byte_length / 2 UTF-16 units) and
  // appends it to *text up to its first terminator, at most max_units units
  // of it; stops reading where the data ends.
  void ReadText(uint32_t byte_length, size_t max_units, std::u16string* text);
  // Texts are read this many bytes at a time.
  static constexpr uint32_t kTextChunkBytes = 256;
  // What ReadShortText returns for a text that does not end within its
  // first chunk.
  static constexpr size_t kLongText = SIZE_MAX;
  // Reads a text as ReadText does, keeping only its first chunk in first (as
  // stored, little-endian): the number of units before its terminator when
  // they lie in that chunk, kLongText otherwise.
  size_t ReadShortText(uint32_t byte_length, uint8_t (&first)[kTextChunkBytes + 1]);
  // Skip by an unsigned distance; a distance no source can hold fails
  // without seeking.
  bool SkipForward(uint64_t distance);

  // Fields read as the reader's plain helpers read them: the bytes that
  // arrive, zeros for those that do not.
  Guid ReadGuidField();
  uint64_t ReadU64Field() {
    uint64_t low = reader_->ReadU32LE();
    uint64_t high = reader_->ReadU32LE();
    return low | (high << 32);
  }
  // A 16-bit field; false when it did not arrive whole (what did arrive is
  // consumed).
  bool ReadU16Whole(uint16_t* value) {
    uint64_t before = reader_->Tell();
    uint16_t read = reader_->ReadU16LE();
    if (reader_->Tell() - before != 2) return false;
    *value = read;
    return true;
  }

  ByteReader* reader_;
  PropertyStore* store_;
  uint64_t header_end_ = 0;  // where the Header Object's size says it ends
  uint64_t play_duration_ms_ = 0;
  bool seekable_ = false;
  bool indexed_ = false;  // the walk ended at an index object of a seekable file
  // Whether a video or audio stream was declared, and the play duration at
  // the last such declaration (a File Properties object may follow it).
  bool has_video_ = false;
  bool has_audio_ = false;
  uint64_t video_duration_ms_ = 0;
  uint64_t audio_duration_ms_ = 0;
  bool is_dvr_ms_ = false;
  uint32_t packet_size_ = 0;  // fixed data packet size, 0 when not fixed
  bool has_data_ = false;
  uint64_t data_start_ = 0;  // where the Data Object begins
  uint64_t data_size_ = 0;
  std::vector<asf::AsfStream> streams_;  // in order of first appearance
  // Stream number -> index in streams_: numbers below kDirectStreamNumbers
  // (every number a Stream Properties object can give) by a table, any
  // other by the map.
  static constexpr uint32_t kDirectStreamNumbers = 128;
  static constexpr uint32_t kNoStream = UINT32_MAX;
  uint32_t direct_index_[kDirectStreamNumbers];
  std::map<uint32_t, size_t> stream_index_;
  // The codec-list entries that can name a stream (video and audio ones), in
  // file order, and their names one after the other.
  std::vector<asf::AsfCodecEntry> codecs_;
  std::u16string codec_names_;
  std::u16string text_;  // the text being read, reused from one to the next
};

}  // namespace klarvo

#endif
