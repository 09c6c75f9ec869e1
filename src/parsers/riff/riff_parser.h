#ifndef KLARVO_PARSERS_RIFF_RIFF_PARSER_H
#define KLARVO_PARSERS_RIFF_RIFF_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class RiffParser final : public MediaParser {
 public:
  explicit RiffParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
