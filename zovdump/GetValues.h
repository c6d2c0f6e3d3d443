// zovdump --get: the values of chosen keys of one container, for scripts.
#pragma once

#include <vector>

// Reads the file ("-" for standard input) and prints the keys' values exactly as
// stored, each followed by a line feed, in the order asked (a key asked twice is
// printed twice); messages go to standard error as "zovdump: FILE: reason". When
// any key is absent nothing is printed, so that a script never takes one key's
// value for another's. Returns the exit status: 0 with every value printed, 1 when
// a key is absent or the file is not a sound container, 2 when it cannot be read or
// the output cannot be written.
int GetValues(const char* name, const std::vector<const char*>& keys);
