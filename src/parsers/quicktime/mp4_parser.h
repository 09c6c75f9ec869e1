#ifndef KLARVO_PARSERS_QUICKTIME_MP4_PARSER_H
#define KLARVO_PARSERS_QUICKTIME_MP4_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class Mp4Parser final : public MediaParser {
 public:
  Mp4Parser(ByteReader* reader, int32_t type, int32_t subtype, const char16_t* path);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
