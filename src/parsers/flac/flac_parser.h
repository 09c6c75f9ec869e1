// Reads native FLAC files: "fLaC" (after any ID3v2 tags a tagger put in
// front), then the metadata blocks, the first of which is STREAMINFO (rate,
// channels, sample width, total samples), and among the others the
// VORBIS_COMMENT block (tags), PICTURE blocks (cover art) and the SEEKTABLE.
// The frames after the last block are the audio: their size over the
// duration is the bit rate. No frame is read.
#ifndef KLARVO_PARSERS_FLAC_FLAC_PARSER_H
#define KLARVO_PARSERS_FLAC_FLAC_PARSER_H

#include <cstdint>
#include <optional>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/codecs/flac_metadata.h"

namespace klarvo {

class FlacParser final : public MediaParser {
 public:
  FlacParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

 private:
  // The offset after the ID3v2 tags at the start of the file (0 when there
  // are none).
  uint64_t SkipId3v2Tags();
  bool MoveTo(uint64_t offset);
  // Walks the blocks after STREAMINFO from offset; the offset of the first
  // frame when the walk reaches the last block.
  std::optional<uint64_t> ReadMetadataBlocks(uint64_t offset, bool last);
  void ReadBlock(const codecs::FlacBlockHeader& header);
  // Bytes of a block's body read at most: what the source still holds of
  // it, up to a bound.
  uint32_t Readable(const codecs::FlacBlockHeader& header);
  // Reads the comments of the size bytes that follow, passing over what
  // they do not keep.
  void ReadComments(uint32_t size);
  void CountSeekPoints(uint32_t size);
  void Store(const codecs::FlacStreamInfo& info, std::optional<uint64_t> audio_start);

  ByteReader* reader_;
  PropertyStore* store_;
  uint64_t file_size_ = 0;
  // Whether STREAMINFO gives the stream's length (and its rate).
  bool timed_ = false;
  bool comments_read_ = false;
  bool picture_ = false;
  uint32_t seek_points_ = 0;
};

}  // namespace klarvo

#endif
