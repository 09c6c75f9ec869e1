// Recognises a Windows executable image ("MZ" header pointing at "PE\0\0").
#ifndef KLARVO_API_EXECUTABLE_PROBE_H
#define KLARVO_API_EXECUTABLE_PROBE_H

#include "io/byte_reader.h"

namespace klarvo {

// True when the data is a Windows executable. The reader is left at the
// position it had before.
bool IsPeExecutable(ByteReader* reader);

}  // namespace klarvo

#endif
