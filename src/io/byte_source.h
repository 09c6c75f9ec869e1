// The byte-source interface every parser reads through (declared in the
// public header, because hosts implement it) and its seek origins.
#ifndef KLARVO_IO_BYTE_SOURCE_H
#define KLARVO_IO_BYTE_SOURCE_H

#include "klarvo/klarvo.h"

namespace klarvo {

constexpr int32_t kSeekBegin = KVO_SEEK_BEGIN;
constexpr int32_t kSeekCurrent = KVO_SEEK_CURRENT;
constexpr int32_t kSeekEnd = KVO_SEEK_END;

}  // namespace klarvo

#endif
