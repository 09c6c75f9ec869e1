// Single-byte tag texts, as RIFF INFO entries and AIFF text chunks hold
// them: read up to the tag value limit and decoded as UTF-8 where they are
// valid UTF-8, else in the ANSI code page.
#ifndef KLARVO_PARSERS_CODECS_LEGACY_TEXT_H
#define KLARVO_PARSERS_CODECS_LEGACY_TEXT_H

#include <cstdint>

#include "io/byte_reader.h"
#include "model/property_ids.h"
#include "model/property_store.h"

namespace klarvo::codecs {

// Reads min(available, kMaxTagValueBytes) bytes from the reader's position
// (fewer where the data ends) and stores their text under id. Short texts,
// as most are, go through a buffer on the stack.
void StoreLegacyText(ByteReader* reader, uint64_t available, PropertyId id, PropertyStore* store);

}  // namespace klarvo::codecs

#endif
