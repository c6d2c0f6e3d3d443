// Property sources: text of "key = value" lines with '#' comments.
#pragma once

#include <cstdio>

#include "generator/PropertyMap.h"
#include "generator/SourceWatcher.h"

// Reads the text-mode stream to its end (or to a read error, which ferror then
// shows) and sets every property line in the map. A UTF-8 byte-order mark at the
// very start is skipped. Lines without '=', with an empty key or an empty value
// are ignored.
void ReadProperties(std::FILE* stream, PropertyMap& properties);

// ReadProperties, telling watcher about every line.
void ReadProperties(std::FILE* stream, PropertyMap& properties, TSourceWatcher& watcher);

// True for the two blanks, space and tab.
bool IsBlank(char c);

// Removes the blanks at the end of text, in place; returns text.
char* TrimRight(char* text);

// The first character of text that is not a blank (or its end).
char* SkipBlanks(char* text);
