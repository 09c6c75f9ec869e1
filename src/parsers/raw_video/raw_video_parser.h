// Raw H.264 and H.265 files: an Annex B byte stream with no container
// around it, recognised by its first NAL unit and a valid sequence
// parameter set in its first 64 KiB. Reported as ISO media, sub-type raw
// H.264 or raw H.265.
#ifndef KLARVO_PARSERS_RAW_VIDEO_RAW_VIDEO_PARSER_H
#define KLARVO_PARSERS_RAW_VIDEO_RAW_VIDEO_PARSER_H

#include <cstdint>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/raw_video/annex_b_video.h"

namespace klarvo {

class RawVideoParser final : public MediaParser {
 public:
  // subtype: the sub-type the file's extension implies (raw H.265 tries
  // H.265 first), or 0.
  RawVideoParser(ByteReader* reader, PropertyStore* store, int32_t subtype)
      : reader_(reader), store_(store), subtype_(subtype) {}
  int32_t Parse() override;

 private:
  enum class Search { kFound, kAbsent, kNeedMore };
  // The codec whose stream the size bytes from the start hold, and what its
  // sequence parameter set says. whole: they are all the search block
  // holds; otherwise an answer that more bytes could change is kNeedMore.
  Search FindVideo(const uint8_t* bytes, size_t size, bool whole, AnnexBCodec* codec,
                   AnnexBVideo* video) const;

  ByteReader* reader_;
  PropertyStore* store_;
  int32_t subtype_;
};

}  // namespace klarvo

#endif
