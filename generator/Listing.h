// The listing: every property as one "key = value" line, in key order.
#pragma once

#include <cstdio>

#include "generator/PropertyMap.h"

// Writes one "%s = %s\n" line a property, in key order, to stream in large chunks
// and flushes it. False when the listing could not be written whole.
bool ListProperties(const PropertyMap& properties, std::FILE* stream);
