// Large blocks made ready ahead while a large record store fills.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// A second thread allocates the next block and writes its pages once, so that the
// system's work of giving a block its first pages runs beside the reading rather
// than in its way. Costs at most one block made and not taken.
class TBlockSupply {
public:
    TBlockSupply() = default;
    ~TBlockSupply();
    TBlockSupply(const TBlockSupply&) = delete;
    TBlockSupply& operator=(const TBlockSupply&) = delete;

    // A block of TNux::kLargeBlockSize bytes, to be given back with
    // TNux::FreeLargeBlock: the one made ready if there is one, else a new one;
    // null when memory runs out. The first call starts the thread (when none can
    // be started, every block is a new one).
    void* Take();

private:
    void Supply();

    std::mutex mutex;
    std::condition_variable changed;
    void* ready = nullptr;
    bool stopping = false;
    bool started = false;
    std::thread thread;
};
