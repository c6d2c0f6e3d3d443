/*
 * Parses the command line into TOptions in one pass: plain arguments become files, and long and
 * grouped short options set the mode, the flags and the keys for --get. The checks after the loop
 * reject combinations that only show once every argument is seen. An error stops parsing at once,
 * with its message in error.
 */
#include "zovdump/Options.h"

#include <cstring>

namespace {

bool SetMode(TOptions& options, TMode mode, bool& modeSet, std::string& error) {
    // Giving the same mode twice, as in -c --check, is accepted; only a second, different mode
    // fails.
    if (modeSet && options.mode != mode) {
        error = "only one of --check, --info and --json may be given";
        return false;
    }
    options.mode = mode;
    modeSet = true;
    return true;
}

}  // namespace

bool ParseOptions(int argc, char* argv[], TOptions& options, std::string& error) {
    bool modeSet = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-", an empty argument and everything after "--" are taken as file names.
        if (optionsEnd || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.files.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        if (argument[1] == '-') {
            const char* name = argument + 2;
            bool known = true;
            if (std::strcmp(name, "check") == 0) {
                known = SetMode(options, TMode::kCheck, modeSet, error);
            } else if (std::strcmp(name, "info") == 0) {
                known = SetMode(options, TMode::kInfo, modeSet, error);
            } else if (std::strcmp(name, "json") == 0) {
                known = SetMode(options, TMode::kJson, modeSet, error);
            } else if (std::strcmp(name, "get") == 0 || std::strncmp(name, "get=", 4) == 0) {
                // name[3] is '=' for --get=KEY and the terminator for a bare --get; --get= gives
                // an empty key.
                if (name[3] == '=') {
                    options.getKeys.push_back(name + 4);
                } else if (i + 1 < argc) {
                    // The next argument is taken as the key even when it starts with '-'.
                    options.getKeys.push_back(argv[++i]);
                } else {
                    error = "option '--get' requires an argument";
                    return false;
                }
            } else if (std::strcmp(name, "help") == 0) {
                options.help = true;
            } else if (std::strcmp(name, "version") == 0) {
                options.version = true;
            } else {
                error = std::string("unrecognized option '") + argument + "'";
                return false;
            }
            // known is false only after SetMode has already written the error.
            if (!known) {
                return false;
            }
            continue;
        }
        // Short options, which may be grouped: -ci is -c -i.
        for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
            bool known = true;
            // Only c, i and h exist as short options, so -ci fails on the i as a second mode.
            switch (*letter) {
                case 'c':
                    known = SetMode(options, TMode::kCheck, modeSet, error);
                    break;
                case 'i':
                    known = SetMode(options, TMode::kInfo, modeSet, error);
                    break;
                case 'h':
                    options.help = true;
                    break;
                default:
                    error = std::string("invalid option -- '") + *letter + "'";
                    return false;
            }
            if (!known) {
                return false;
            }
        }
    }
    if (options.files.empty() && !options.help && !options.version) {
        error = "missing file operand";
        return false;
    }
    // At least one file is present here unless help or version was asked; --get then allows no
    // mode and only one file.
    if (!options.getKeys.empty() && (modeSet || options.files.size() > 1)) {
        error = modeSet ? "--get cannot be combined with --check, --info or --json" : "--get reads one file";
        return false;
    }
    return true;
}
