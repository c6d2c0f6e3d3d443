// The records of an inflated payload: "key=value\0", one a property.
#pragma once

#include <string_view>
#include <vector>

#include "ContainerReader.h"

namespace ZovReader {

// Splits the payload into properties, each record at its first '='. False with
// the fault (its offset in the payload) when a record lacks its zero byte or its
// '=', has an empty key or value, or when keys are not unique and ascending.
bool SplitRecords(std::string_view payload, std::vector<TProperty>& properties, TFault& fault);

}  // namespace ZovReader
