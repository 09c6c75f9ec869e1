#include "parsers/mpeg_audio/mpeg_audio_parser.h"

namespace klarvo {

MpegAudioParser::MpegAudioParser(ByteReader* reader) : reader_(reader) {}

int32_t MpegAudioParser::Parse() {
  (void)reader_;
  return kFail;
}

}  // namespace klarvo
