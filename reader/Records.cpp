#include "Records.h"

#include <cstdio>

namespace ZovReader {

namespace {

bool Fail(TFault& fault, TReason reason, std::size_t offset, const char* what) {
    fault.reason = reason;
    fault.offset = offset;
    char text[160];
    std::snprintf(text, sizeof text, "record at payload offset %llu: %s", static_cast<unsigned long long>(offset),
                  what);
    fault.text = text;
    return false;
}

}  // namespace

bool SplitRecords(std::string_view payload, std::vector<TProperty>& properties, TFault& fault) {
    properties.clear();
    std::size_t at = 0;
    while (at < payload.size()) {
        std::size_t end = payload.find('\0', at);
        if (end == std::string_view::npos) {
            return Fail(fault, TReason::kRecordUnterminated, at, "the payload ends before its zero byte");
        }
        std::string_view record = payload.substr(at, end - at);
        std::size_t equals = record.find('=');
        if (equals == std::string_view::npos) {
            return Fail(fault, TReason::kRecordWithoutEquals, at, "no '=' in it");
        }
        if (equals == 0) {
            return Fail(fault, TReason::kEmptyKey, at, "empty key");
        }
        if (equals + 1 == record.size()) {
            return Fail(fault, TReason::kEmptyValue, at, "empty value");
        }
        TProperty property{record.substr(0, equals), record.substr(equals + 1)};
        if (!properties.empty()) {
            // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
            int order = properties.back().key.compare(property.key);
            if (order == 0) {
                return Fail(fault, TReason::kKeyRepeated, at, "key repeated");
            }
            if (order > 0) {
                return Fail(fault, TReason::kKeysOutOfOrder, at, "key out of order");
            }
        }
        properties.push_back(property);
        at = end + 1;
    }
    return true;
}

}  // namespace ZovReader
