#include "parsers/quicktime/mp4_parser.h"

namespace klarvo {

Mp4Parser::Mp4Parser(ByteReader* reader, int32_t /*type*/, int32_t /*subtype*/, const char16_t* /*path*/) : reader_(reader) {}

int32_t Mp4Parser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
