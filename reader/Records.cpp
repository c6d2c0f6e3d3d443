/*
 * Splits the inflated payload, fed in pieces of any size through Take, into records and checks
 * each one as it streams in. Take splits at the first '=' and the next zero byte. KeyBytes
 * compares the new key with the previous one byte by byte. EndRecord checks the finished record
 * and makes its key the previous one. The first fault stops all further work, and Finish reports
 * it or an unfinished last record.
 */
#include "reader/Records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ZovReader {

namespace {

// Keys up to this length are kept for the next comparison; a longer one is read
// back from the stream, so that a huge key costs time, not memory.
constexpr std::size_t kKeptKeyLimit = 1 << 16;

}  // namespace

TRecordSplitter::TRecordSplitter(const unsigned char* stream, std::size_t size, TPropertyVisitor* visitor)
    : stream_(stream), streamSize_(size), visitor_(visitor) {}

TRecordSplitter::~TRecordSplitter() = default;

// Only the first fault is kept: Take stops once failed_ is set, and Finish calls this only when
// nothing failed before. A what text too long for the buffer is cut short by snprintf.
void TRecordSplitter::Fail(TReason reason, const char* what) {
    failed_ = true;
    fault_.reason = reason;
    fault_.offset = recordStart_;
    char text[160];
    std::snprintf(text, sizeof text, "record at payload offset %llu: %s", static_cast<unsigned long long>(recordStart_),
                  what);
    fault_.text = text;
}

// Gives the previous key from byte at onward, limited to the bytes of the key that remain. An
// empty view means nothing more could be read back. The replay is made once, when a key too long
// to keep is first compared.
std::string_view TRecordSplitter::PreviousKeyFrom(std::uint64_t at) {
    std::uint64_t left = previousLength_ - at;
    if (previousKept_) {
        return std::string_view(previous_).substr(static_cast<std::size_t>(at));
    }
    if (!replay_) {
        replay_.reset(new TStreamReplay(stream_, streamSize_));
    }
    std::string_view bytes = replay_->From(previousStart_ + at);
    return bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left)));
}

// keyLength_ counts every byte even after key_ is dropped, so a key that passes the limit stays
// unkept for the rest of its pieces.
void TRecordSplitter::KeyBytes(std::string_view bytes) {
    keyLength_ += bytes.size();
    if (keyLength_ <= kKeptKeyLimit) {
        key_.append(bytes);
    } else {
        key_.clear();
    }
    if (visitor_ != nullptr && !bytes.empty()) {
        visitor_->KeyPiece(bytes);
    }
    // Compared as they come with the previous key, as unsigned bytes.
    while (hasPrevious_ && order_ == TOrder::kUnknown && !bytes.empty()) {
        if (compared_ == previousLength_) {
            order_ = TOrder::kAbove;  // the previous key begins this one
            break;
        }
        std::string_view previous = PreviousKeyFrom(compared_);
        if (previous.empty()) {
            order_ = TOrder::kBelow;  // cannot be read back: not in order, to be safe
            break;
        }
        // For previous "ab" and the piece "abc": n is 2 and nothing mismatches, so compared_
        // becomes 2. The next pass finds compared_ at previousLength_ and gives kAbove. For "aa",
        // the mismatch 'a' < 'b' gives kBelow.
        std::size_t n = std::min(previous.size(), bytes.size());
        auto mismatch = std::mismatch(bytes.begin(), bytes.begin() + n, previous.begin());
        if (mismatch.first != bytes.begin() + n) {
            order_ = static_cast<unsigned char>(*mismatch.first) > static_cast<unsigned char>(*mismatch.second)
                         ? TOrder::kAbove
                         : TOrder::kBelow;
            break;
        }
        compared_ += n;
        bytes.remove_prefix(n);
    }
}

void TRecordSplitter::EndKey() {
    if (hasPrevious_ && order_ == TOrder::kUnknown) {
        // This key is the start of the previous one, or the same.
        order_ = compared_ == previousLength_ ? TOrder::kEqual : TOrder::kBelow;
    }
    inValue_ = true;
    if (visitor_ != nullptr) {
        visitor_->KeyEnd();
    }
}

// The checks run in this order, so an empty key is reported before any order fault. On success the
// key moves to previous_ by swap, and all state of the record is reset.
void TRecordSplitter::EndRecord() {
    if (keyLength_ == 0) {
        return Fail(TReason::kEmptyKey, "empty key");
    }
    if (valueLength_ == 0) {
        return Fail(TReason::kEmptyValue, "empty value");
    }
    if (order_ == TOrder::kEqual) {
        return Fail(TReason::kKeyRepeated, "key repeated");
    }
    if (order_ == TOrder::kBelow) {
        return Fail(TReason::kKeysOutOfOrder, "key out of order");
    }
    if (visitor_ != nullptr) {
        visitor_->RecordEnd();
    }
    ++count_;
    hasPrevious_ = true;
    // A key over the limit was cleared from key_, so only its start and length remain, and
    // PreviousKeyFrom reads it back from the stream.
    previousKept_ = keyLength_ <= kKeptKeyLimit;
    previous_.swap(key_);
    previousStart_ = recordStart_;
    previousLength_ = keyLength_;
    key_.clear();
    inValue_ = false;
    keyLength_ = 0;
    valueLength_ = 0;
    compared_ = 0;
    order_ = TOrder::kUnknown;
}

// In a key, a zero byte before any '=' is a fault. In a value, '=' is ordinary data, so only the
// first '=' splits a record. offset_ always moves past the bytes taken, separators included.
void TRecordSplitter::Take(std::string_view bytes) {
    while (!bytes.empty() && !failed_) {
        if (!inValue_) {
            std::size_t stop = bytes.find_first_of(std::string_view("=\0", 2));
            KeyBytes(bytes.substr(0, std::min(stop, bytes.size())));
            if (stop == std::string_view::npos) {
                offset_ += bytes.size();
                return;
            }
            offset_ += stop + 1;
            char found = bytes[stop];
            bytes.remove_prefix(stop + 1);
            if (found == '\0') {
                return Fail(TReason::kRecordWithoutEquals, "no '=' in it");
            }
            EndKey();
            continue;
        }
        std::size_t stop = bytes.find('\0');
        std::string_view piece = bytes.substr(0, std::min(stop, bytes.size()));
        valueLength_ += piece.size();
        if (visitor_ != nullptr && !piece.empty()) {
            visitor_->ValuePiece(piece);
        }
        if (stop == std::string_view::npos) {
            offset_ += bytes.size();
            return;
        }
        offset_ += stop + 1;
        bytes.remove_prefix(stop + 1);
        EndRecord();
        // The next record starts just after the zero byte, even when EndRecord has just failed;
        // the loop then stops.
        recordStart_ = offset_;
    }
}

bool TRecordSplitter::Finish(TFault& fault) {
    // Bytes taken since the last zero byte form an unfinished record. An empty payload passes,
    // with a count of zero.
    if (!failed_ && offset_ != recordStart_) {
        Fail(TReason::kRecordUnterminated, "the payload ends before its zero byte");
    }
    if (failed_) {
        fault = fault_;
        return false;
    }
    return true;
}

}  // namespace ZovReader
