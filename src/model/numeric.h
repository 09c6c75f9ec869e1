// Double-to-integer conversions defined for every input: a value that is not
// finite, or whose magnitude is 2^63 or more, gives 0; any other is truncated
// toward zero to 64 bits, and a 32-bit result keeps the low 32 bits.
#ifndef KLARVO_MODEL_NUMERIC_H
#define KLARVO_MODEL_NUMERIC_H

#include <cmath>
#include <cstdint>

namespace klarvo {

inline int64_t DoubleToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(value) || value >= kLimit || value <= -kLimit) return 0;
  return static_cast<int64_t>(value);
}

inline uint64_t DoubleToUInt64(double value) { return static_cast<uint64_t>(DoubleToInt64(value)); }

inline uint32_t DoubleToUInt32(double value) {
  return static_cast<uint32_t>(DoubleToUInt64(value));
}

inline int32_t DoubleToInt32(double value) {
  return static_cast<int32_t>(static_cast<uint32_t>(DoubleToUInt64(value)));
}

}  // namespace klarvo

#endif
