// Property sources: text of "key = value" lines with '#' comments.
#pragma once

#include <cstdint>
#include <cstdio>

#include "generator/PropertyMap.h"
#include "generator/SourceWatcher.h"

// Reads the text-mode stream to its end (or to a read error, which ferror then
// shows) and sets every property line in the map. A UTF-8 byte-order mark at the
// very start is skipped. Lines without '=', with an empty key or an empty value
// are ignored.
void ReadProperties(std::FILE* stream, PropertyMap& properties);

// Sources at least this large are read in two parts at once: below it the second
// thread would cost more than it saves.
constexpr std::uint64_t kReadInPartsFrom = std::uint64_t{1} << 22;

// ReadProperties for a named source just opened with OpenTextFile: a large one is
// read in two parts at once where the platform allows (inPartsFrom bytes or more),
// with the same properties as a reading in one. False after a read error; throws
// std::bad_alloc as ReadProperties does.
bool ReadNamedSource(std::FILE* stream, PropertyMap& properties, std::uint64_t inPartsFrom = kReadInPartsFrom);

// ReadProperties, telling watcher about every line.
void ReadProperties(std::FILE* stream, PropertyMap& properties, TSourceWatcher& watcher);

// True for the two blanks, space and tab.
bool IsBlank(char c);

// Removes the blanks at the end of text, in place; returns text.
char* TrimRight(char* text);

// The first character of text that is not a blank (or its end).
char* SkipBlanks(char* text);
