// Reads AIFF and AIFF-C files (an IFF "FORM" whose common chunk describes the
// sound) and Sun AU files in either byte order. Only the first header is
// read, never the samples: channels, sample rate, sample width, codec name,
// a duration in milliseconds and the overall bit rate of the file.
#ifndef KLARVO_PARSERS_AIFF_AU_AIFF_AU_PARSER_H
#define KLARVO_PARSERS_AIFF_AU_AIFF_AU_PARSER_H

#include <cstdint>

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class AiffAuParser final : public MediaParser {
 public:
  AiffAuParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

 private:
  int32_t ParseAu(bool little_endian);
  int32_t ParseAiff();
  // The common chunk from its size field on; kFail for a chunk too short to
  // hold the plain AIFF fields.
  int32_t ReadCommonChunk(ByteReader* chunk);
  // Names the codec and adjusts the frame count; returns the compression type.
  uint32_t ReadCompression(ByteReader* chunk, uint32_t chunk_size, uint32_t* frames);
  // Duration in milliseconds (frames × 1000 ÷ rate, truncated) and, for a
  // nonzero duration, the bit rate of the whole file.
  void StoreDuration(uint64_t frames, uint32_t rate);
  int32_t Accept(uint32_t subtype);
  void ReadAiffTags();
  // Moves the reader to target; false when the source refuses.
  bool SeekTo(uint64_t target);

  // The chunks looked at for tags; files hold a handful.
  static constexpr int kMaxTagChunks = 64;

  ByteReader* reader_;
  PropertyStore* store_;
  uint64_t file_size_ = 0;
};

}  // namespace klarvo

#endif
