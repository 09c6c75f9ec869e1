#ifndef KLARVO_PARSERS_REALMEDIA_REALMEDIA_PARSER_H
#define KLARVO_PARSERS_REALMEDIA_REALMEDIA_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class RealMediaParser final : public MediaParser {
 public:
  explicit RealMediaParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
