// The parser for FLV files: the file header's audio and video flags, the
// first "onMetaData" script tag (an AMF0 array of the writer's figures and
// tags), and the headers of the first audio and video tags, with the AVC and
// AAC sequence headers that hold the decoder configurations.
#ifndef KLARVO_PARSERS_FLV_FLV_PARSER_H
#define KLARVO_PARSERS_FLV_FLV_PARSER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/flv/amf0_compactor.h"
#include "parsers/flv/flv_streams.h"

namespace klarvo {

class FlvParser final : public MediaParser {
 public:
  FlvParser(ByteReader* reader, PropertyStore* store) : reader_(reader), store_(store) {}
  int32_t Parse() override;

  // Tags walked from the start before the walk gives up on a stream the
  // header announced: interleaving writers put the first audio and video
  // tags, and their sequence headers, among the first few.
  static constexpr int kMaxTagsWalked = 512;
  // The script data read for the metadata: far more than any writer's
  // figures and tags; a keyframe index of a long file is cut short by it.
  static constexpr uint32_t kMaxScriptSize = 1024 * 1024;
  // The part of an audio or video tag read for its header and sequence
  // header.
  static constexpr uint32_t kMaxTagHeadSize = 64 * 1024;
  // Script data up to this size is read into room on the stack of Parse,
  // and audio and video tag heads into room of their own: writers' metadata
  // takes a few hundred bytes, sequence headers and MP3 frames less.
  static constexpr uint32_t kScriptInPlace = 4096;
  // Script data up to this size is read whole; larger script data is read
  // as a stream into a compact copy (see Amf0Compactor), its long texts
  // read once more as they are stored.
  static constexpr uint32_t kMaxScriptReadWhole = 64 * 1024;
  static constexpr uint32_t kTagHeadInPlace = 2048;

 private:
  // Walks the tags from offset, reading the first metadata, audio and
  // video tags, until all that the header announced is known.
  // Parse with the room for the script data in place.
  int32_t ParseFile();
  void WalkTags(uint64_t offset);
  void ReadScriptTag(uint32_t size);
  void ReadLargeScriptTag(uint32_t size);
  // Reads the "onMetaData" array of size bytes of script data.
  void ReadMetadata(const uint8_t* body, size_t size);
  void ReadAudioTag(uint32_t size);
  void ReadVideoTag(uint32_t size);
  // The time stamp of the last tag, found from the last previous-tag-size
  // field at the end of the file; false when that does not lead to a tag.
  // The duration without metadata is its distance from the first tag's.
  bool ReadLastTimestamp(uint64_t dataStart, uint32_t* milliseconds);
  // The first bytes of a tag body of size bytes (wanted of them at most),
  // read where the reader stands into room or, when more are wanted than
  // room holds, into *spill: the head the decoders look at, as
  // head(first byte, bytes left) tells it, which is looked at in the
  // reader's cache where it holds it all. Null when nothing arrived.
  const uint8_t* ReadTagHead(uint32_t size, uint32_t wanted, uint32_t (*head)(uint8_t, uint32_t),
                             uint8_t* room, uint32_t roomSize, std::unique_ptr<uint8_t[]>* spill,
                             uint32_t* delivered);
  bool SeekTo(uint64_t position);
  // Stores again, whole, the texts the compact copy holds the start of.
  void StoreWholeTexts();

  ByteReader* reader_;
  PropertyStore* store_;
  bool flag_audio_ = false;
  bool flag_video_ = false;
  bool metadata_read_ = false;
  std::optional<uint32_t> first_timestamp_;
  // The script data the metadata's texts lie in: kScriptInPlace bytes on
  // the stack of Parse, or a block of its own.
  uint8_t* script_room_ = nullptr;
  std::unique_ptr<uint8_t[]> script_spill_;
  // The compact copy of large script data, and where its cut texts lie.
  struct LargeScript {
    std::vector<uint8_t> copy;
    std::vector<Amf0Compactor::CutText> cut;
  };
  std::unique_ptr<LargeScript> large_script_;
  FlvMetadata metadata_;
  FlvAudio audio_;
  FlvVideo video_;
};

}  // namespace klarvo

#endif
