// Container types and sub-types, and the mapping of file-name extensions to
// them (which decides the parser tried first).
#ifndef KLARVO_API_CONTAINER_TYPES_H
#define KLARVO_API_CONTAINER_TYPES_H

#include <cstdint>

#include "klarvo/klarvo.h"

namespace klarvo {

// The extension of path without its period: false when the last path
// component has no period. A name ending in a period gives "" and true.
bool GetExtension(const char16_t* path, char16_t* extension);

// The container type of an extension (ASCII case ignored); writes the
// sub-type through subtype (when not null) only where the table has one.
int32_t ContainerTypeFromExtension(const char16_t* extension, int32_t* subtype);

}  // namespace klarvo

#endif
