#include "parsers/asf/asf_parser.h"

namespace klarvo {

AsfParser::AsfParser(ByteReader* reader, int32_t /*type*/) : reader_(reader) {}

int32_t AsfParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
