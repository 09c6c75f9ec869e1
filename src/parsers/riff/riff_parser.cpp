#include "parsers/riff/riff_parser.h"

namespace klarvo {

RiffParser::RiffParser(ByteReader* reader) : reader_(reader) {}

int32_t RiffParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
