#include "parsers/realmedia/realmedia_parser.h"

namespace klarvo {

RealMediaParser::RealMediaParser(ByteReader* reader) : reader_(reader) {}

int32_t RealMediaParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
