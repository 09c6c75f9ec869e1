// Recognises common files that are certainly not media (executables,
// bitmaps, JPEG images, archives, Ogg streams), so that probing can stop.
// Parse answers 0 for such a file and kFail otherwise; it stores nothing.
#ifndef KLARVO_API_NON_MEDIA_PROBE_H
#define KLARVO_API_NON_MEDIA_PROBE_H

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

class NonMediaProbe final : public MediaParser {
 public:
  explicit NonMediaProbe(ByteReader* reader) : reader_(reader) {}
  int32_t Parse() override;

 private:
  ByteReader* reader_;
};

}  // namespace klarvo

#endif
