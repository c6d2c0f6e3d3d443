/*
 * Parses zovlint's command line into TLintOptions. Checks start at their defaults from kChecks,
 * and arguments are taken left to right. Non-option arguments, a lone '-' and everything after
 * '--' become sources. -f picks the output format, -W turns one check on or off or turns warnings
 * into errors, and --encoding picks a codeset. The first bad argument stops parsing, with a
 * message in error and false returned.
 */
#include "zovlint/Options.h"

#include <cstring>

namespace {

bool TakeFormat(const char* name, TLintOptions& options, std::string& error) {
    if (std::strcmp(name, "gcc") == 0) {
        options.format = TFormat::kGcc;
    } else if (std::strcmp(name, "msvc") == 0) {
        options.format = TFormat::kMsvc;
    } else if (std::strcmp(name, "json") == 0) {
        options.format = TFormat::kJson;
    } else {
        error = std::string("unknown format '") + name + "' (gcc, msvc or json)";
        return false;
    }
    return true;
}

// -W NAME, -Wno-NAME, -Werror; name is what follows -W.
bool TakeWarning(const char* name, TLintOptions& options, std::string& error) {
    if (std::strcmp(name, "error") == 0) {
        options.warningsAreErrors = true;
        return true;
    }
    bool on = true;
    // 'no-' is read as negation only when the full name is not itself a check, so a check whose
    // name begins with 'no-' can still be named directly. For example, -Wno-X with X a check turns
    // X off.
    if (std::strncmp(name, "no-", 3) == 0 && FindCheck(name) == nullptr) {
        on = false;
        name += 3;
    }
    const TCheckInfo* info = FindCheck(name);
    if (info == nullptr) {
        error = std::string("unknown check '") + name + "' (see --list-checks)";
        return false;
    }
    // A later -W for the same check overrides an earlier one.
    options.enabled[static_cast<std::size_t>(info->check)] = on;
    return true;
}

}  // namespace

bool ParseLintOptions(int argc, char* argv[], TLintOptions& options, std::string& error) {
    for (const TCheckInfo& info : kChecks) {
        options.enabled[static_cast<std::size_t>(info.check)] = info.onByDefault;
    }
    bool encodingAsked = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnd || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            options.sources.push_back(argument);
            continue;
        }
        // Options that take a value take it joined or as the next argument.
        auto value = [&](const char* rest, const char* option) -> const char* {
            if (*rest != '\0') {
                return rest;
            }
            if (i + 1 < argc) {
                return argv[++i];
            }
            error = std::string("option requires an argument -- '") + option + "'";
            return nullptr;
        };
        if (std::strcmp(argument, "--") == 0) {
            optionsEnd = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            options.version = true;
        } else if (std::strcmp(argument, "--list-checks") == 0) {
            options.listChecks = true;
        } else if (std::strncmp(argument, "--encoding=", 11) == 0) {
            if (!FindCodeset(argument + 11, options.codeset)) {
                error =
                    std::string("unknown encoding '") + (argument + 11) + "' (UTF-8, ASCII, ISO-8859-1, CP932, EUC-JP)";
                return false;
            }
            options.enabled[static_cast<std::size_t>(TCheck::kEncoding)] = true;
            options.codesetName = argument + 11;
            encodingAsked = true;
        } else if (std::strncmp(argument, "-f", 2) == 0 && argument[1] == 'f') {
            const char* name = value(argument + 2, "f");
            if (name == nullptr || !TakeFormat(name, options, error)) {
                return false;
            }
        } else if (std::strncmp(argument, "-W", 2) == 0) {
            const char* name = value(argument + 2, "W");
            if (name == nullptr || !TakeWarning(name, options, error)) {
                return false;
            }
        } else {
            error = std::string("unrecognized option '") + argument + "'";
            return false;
        }
    }
    // The encoding check, if left on by a default or by -W without --encoding, has no codeset to
    // check against, so it is refused here.
    if (options.enabled[static_cast<std::size_t>(TCheck::kEncoding)] && !encodingAsked) {
        error = "the encoding check needs --encoding=NAME";
        return false;
    }
    return true;
}
