// The writers of the container file. Each writes at the file's current position
// (WriteFileHeader at offset 0) and returns true once all its bytes are written;
// every failure is thrown as a new TNux::TFileErrorNumber naming path.
#pragma once

#include <cstdint>

#include "format/ContainerFormat.h"
#include "generator/PropertyMap.h"
#include "toolkit/File.h"

// The layout itself is in format/ContainerFormat.h.
constexpr std::size_t kCompressedBufferStep = 1024;

// The 36-byte header: the identification text and the length of everything after
// it (0 while the file is shorter than a header).
bool WriteFileHeader(TFile& file, const char* path);

// The properties chunk: records "key=value\0" in key order, compressed as one zlib
// stream, with their lengths and the MD5 digest of the compressed bytes.
bool WritePropertiesChunk(TFile& file, const char* path, const PropertyMap& properties);

// The 12-byte end chunk.
bool WriteEndChunk(TFile& file, const char* path);
