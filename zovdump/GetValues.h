// zovdump --get: the values of chosen keys of one container, for scripts.
#pragma once

#include <string>
#include <vector>

#include "reader/ContainerReader.h"

// Appends the value of each key exactly as stored, with a line feed after it, in
// the order asked (a key asked twice is printed twice). False when any key is
// absent: then nothing is appended, and the absent keys are in missing, in the
// order asked, so that a script never takes one key's value for another's.
bool AppendValues(const ZovReader::TContainer& container, const std::vector<const char*>& keys, std::string& out,
                  std::vector<const char*>& missing);

// Reads the file ("-" for standard input) and prints the keys' values on standard
// output, messages on standard error as "zovdump: FILE: reason". Returns the exit
// status: 0 with every value printed, 1 when a key is absent or the file is not a
// sound container, 2 when it cannot be read or the output cannot be written.
int GetValues(const char* name, const std::vector<const char*>& keys);
