// Opens the input through KVO_OpenStream with every container type hint in
// turn and reads the record and every property. The first input byte sets
// the source's behaviour (see fuzz_source.h).
#include <cstdint>

#include "fuzz_source.h"

namespace {
constexpr int32_t kHints[] = {0, 1, 2, 3, 5, 6, 256, 257, 258, 259, 262, 264, 265, 4, 270};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (int32_t hint : kHints) klarvo::fuzz::OpenOnce(data + 1, size - 1, data[0], hint);
  return 0;
}
