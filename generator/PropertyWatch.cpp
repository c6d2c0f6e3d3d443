// The reading that tells a watcher about every line.
#include "generator/PropertySource.h"

#include "generator/PropertyReading.h"

namespace {

// Counts lines and columns for a watcher and hands it each line.
class TWatch {
public:
    static constexpr bool kWatching = true;
    explicit TWatch(TSourceWatcher& watcher) : watcher(watcher) {}

    bool Begin(std::string_view firstText) { return watcher.Begin(firstText); }
    // The three mark bytes stand before the first line, so that line's column starts at kMarkSize
    // rather than 0.
    void SkipMark() { column = PropertyReading::kMarkSize; }
    void See(const char* line, std::size_t whole, std::size_t textLength, TLineOutcome outcome, std::string_view key,
             std::string_view value) {
        watcher.See(TInputLine{lineNumber, column, std::string_view(line, whole), textLength, outcome, key, value});
        // Only an input line that ends in LF ends a source line. A line cut at 1023 bytes goes on
        // in the next input line, so a 2000-byte line is seen at columns 0 and 1023.
        if (whole > 0 && line[whole - 1] == '\n') {
            ++lineNumber;
            column = 0;
        } else {
            column += whole;
        }
    }
    void End(TNux::TTextBlockReader& reader) { watcher.End(reader.BytesFollowEnd()); }

private:
    TSourceWatcher& watcher;
    // Lines count from 1, and columns count bytes from 0.
    std::size_t lineNumber = 1;
    std::size_t column = 0;
};

}  // namespace

void ReadProperties(std::FILE* stream, PropertyMap& properties, TSourceWatcher& watcher) {
    TWatch watch(watcher);
    PropertyReading::ReadWith(stream, properties, watch);
}
