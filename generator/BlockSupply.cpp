#include "generator/BlockSupply.h"

#include <cstddef>
#include <system_error>

#include "toolkit/platform/InterruptCleanup.h"
#include "toolkit/platform/LargeMemory.h"

namespace {

// Every system's pages are at least this large: a write to each of them gives
// the block all its pages.
constexpr std::size_t kSmallestPage = 4096;

}  // namespace

TBlockSupply::~TBlockSupply() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        changed.notify_all();
    }
    if (thread.joinable()) {
        thread.join();
    }
    TNux::FreeLargeBlock(ready);
}

void* TBlockSupply::Take() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ready != nullptr) {
            void* block = ready;
            ready = nullptr;
            changed.notify_all();
            return block;
        }
    }
    if (!started) {
        started = true;
        TNux::BlockInterruptsForThreadStart();
        try {
            thread = std::thread([this] { Supply(); });
        } catch (const std::system_error&) {
            // Every block is then made when it is taken.
        }
        TNux::UnblockInterruptsAfterThreadStart();
    }
    return TNux::AllocateLargeBlock();
}

void TBlockSupply::Supply() {
    while (true) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return ready == nullptr || stopping; });
            if (stopping) {
                return;
            }
        }
        auto* block = static_cast<volatile char*>(TNux::AllocateLargeBlock());
        if (block == nullptr) {
            // Memory ran short: the caller meets that itself.
            return;
        }
        for (std::size_t at = 0; at < TNux::kLargeBlockSize; at += kSmallestPage) {
            block[at] = 0;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            TNux::FreeLargeBlock(const_cast<char*>(block));
            return;
        }
        ready = const_cast<char*>(block);
    }
}
