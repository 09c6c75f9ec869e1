#ifndef KLARVO_PARSERS_ASF_ASF_PARSER_H
#define KLARVO_PARSERS_ASF_ASF_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class AsfParser final : public MediaParser {
 public:
  AsfParser(ByteReader* reader, int32_t type);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
