// Hands the input to one parser family first, through that family's type
// hint (KLARVO_FUZZ_HINT), then reads the record and every property. The
// first input byte sets the source's behaviour (see fuzz_source.h).
#include <cstdint>

#include "fuzz_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  klarvo::fuzz::OpenOnce(data + 1, size - 1, data[0], KLARVO_FUZZ_HINT);
  return 0;
}
