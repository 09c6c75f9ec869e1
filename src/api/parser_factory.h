// Chooses the parser that accepts a file: the one the container type hint
// names first, then, after the non-media probe, every parser in a fixed
// order.
#ifndef KLARVO_API_PARSER_FACTORY_H
#define KLARVO_API_PARSER_FACTORY_H

#include <memory>

#include "io/byte_reader.h"
#include "model/media_parser.h"

namespace klarvo {

// A parser that accepted the data, or null. path may be null (host sources).
std::unique_ptr<MediaParser> CreateParser(ByteReader* reader, int32_t type, int32_t subtype,
                                          const char16_t* path);

}  // namespace klarvo

#endif
