#ifndef KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_PARSER_H
#define KLARVO_PARSERS_MPEG_AUDIO_MPEG_AUDIO_PARSER_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class MpegAudioParser final : public MediaParser {
 public:
  explicit MpegAudioParser(ByteReader* reader);
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
