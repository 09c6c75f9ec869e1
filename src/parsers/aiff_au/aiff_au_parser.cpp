#include "parsers/aiff_au/aiff_au_parser.h"

namespace klarvo {

AiffAuParser::AiffAuParser(ByteReader* reader) : reader_(reader) {}

int32_t AiffAuParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
