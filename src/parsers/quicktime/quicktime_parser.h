#ifndef KLARVO_PARSERS_QUICKTIME_QUICKTIME_PARSER_H
#define KLARVO_PARSERS_QUICKTIME_QUICKTIME_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class QuickTimeParser final : public MediaParser {
 public:
  explicit QuickTimeParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
