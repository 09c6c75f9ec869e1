#include "parsers/quicktime/quicktime_parser.h"

namespace klarvo {

QuickTimeParser::QuickTimeParser(ByteReader* reader) : reader_(reader) {}

int32_t QuickTimeParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
