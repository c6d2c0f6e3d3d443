// The records of an inflated payload, "key=value\0", one a property, checked as the
// payload streams in: memory stays the same however long a key or value is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reader/BoundedInflate.h"
#include "reader/ContainerTypes.h"

namespace ZovReader {

// Splits the payload, piece by piece, into properties, each record at its first '='.
// Finds the first record that lacks its zero byte or its '=', has an empty key or
// value, or whose key is not above the key before it (unsigned bytes); the offset
// of a fault is where its record begins in the payload. The pieces of every key and
// value go to the visitor, if any, as they come.
class TRecordSplitter : public TInflateSink {
public:
    // stream and size are the compressed payload, inflated again to compare a key
    // with a previous one too long to keep.
    TRecordSplitter(const unsigned char* stream, std::size_t size, TPropertyVisitor* visitor);
    ~TRecordSplitter() override;

    void Take(std::string_view bytes) override;

    // After the last piece: true when every record is sound; otherwise false with
    // the first fault.
    bool Finish(TFault& fault);

    std::uint64_t Count() const { return count_; }

private:
    enum class TOrder { kUnknown, kAbove, kEqual, kBelow };

    void KeyBytes(std::string_view bytes);
    void EndKey();
    void EndRecord();
    std::string_view PreviousKeyFrom(std::uint64_t at);
    void Fail(TReason reason, const char* what);

    const unsigned char* stream_;
    std::size_t streamSize_;
    TPropertyVisitor* visitor_;
    std::unique_ptr<TStreamReplay> replay_;

    bool failed_ = false;
    TFault fault_;
    std::uint64_t count_ = 0;
    std::uint64_t offset_ = 0;       // of the next payload byte
    std::uint64_t recordStart_ = 0;  // of the record being read
    bool inValue_ = false;
    std::uint64_t keyLength_ = 0;
    std::uint64_t valueLength_ = 0;
    std::string key_;  // the key being read, while it is short enough to keep

    bool hasPrevious_ = false;
    std::string previous_;  // the previous key when kept...
    bool previousKept_ = false;
    std::uint64_t previousStart_ = 0;  // ...otherwise where it is in the payload
    std::uint64_t previousLength_ = 0;
    std::uint64_t compared_ = 0;  // bytes of the key that matched the previous one
    TOrder order_ = TOrder::kUnknown;
};

}  // namespace ZovReader
