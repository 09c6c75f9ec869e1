#ifndef KLARVO_PARSERS_MPEG_SYSTEM_MPEG_SYSTEM_PARSER_H
#define KLARVO_PARSERS_MPEG_SYSTEM_MPEG_SYSTEM_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class MpegSystemParser final : public MediaParser {
 public:
  explicit MpegSystemParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
