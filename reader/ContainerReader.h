// Reader of container files.
//
// ReadContainer takes the bytes of a whole file and either accepts them as a sound
// container, filling in its fields and handing its properties in stored order to a
// visitor, or names the first fault found, with the offset where it applies. It
// trusts no field: every length is checked against the bytes at hand before it is
// used, the compressed payload is inflated as a stream, only as far as its declared
// length, and its records are checked as they come, so that memory follows the
// file's size, never a field or what the stream inflates to. A sound container is
// exactly what the writer produces: the header, one ZOV chunk whose MD5 digest
// and zlib stream describe the stored bytes, records "key=value\0" with unique keys
// in ascending unsigned byte order, and the END chunk closing the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/ContainerTypes.h"

namespace ZovReader {

// Reads the size bytes at bytes into container. True for a sound container;
// otherwise false with the first fault in fault. Of a file that was not read to its
// end, bytes holds its start and more tells that further bytes follow. The
// properties go to visitor, when given, as they are read.
bool ReadContainer(const unsigned char* bytes, std::size_t size, TContainer& container, TFault& fault,
                   TPropertyVisitor* visitor = nullptr, bool more = false);

// A short stable name of the reason, such as "digest-mismatch", for scripts.
const char* ReasonName(TReason reason);

// The four tag bytes as text: letters as they are, other bytes as \xHH.
std::string TagText(std::uint32_t tag);

}  // namespace ZovReader
