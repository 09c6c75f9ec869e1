#include "parsers/mpeg_system/mpeg_system_parser.h"

namespace klarvo {

MpegSystemParser::MpegSystemParser(ByteReader* reader) : reader_(reader) {}

int32_t MpegSystemParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
