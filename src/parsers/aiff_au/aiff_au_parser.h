#ifndef KLARVO_PARSERS_AIFF_AU_AIFF_AU_PARSER_H
#define KLARVO_PARSERS_AIFF_AU_AIFF_AU_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class AiffAuParser final : public MediaParser {
 public:
  explicit AiffAuParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
