// Matches found ahead of the parse by worker threads, one block of positions
// per job. A job's finder first enters the RingSize positions before its block,
// so it finds at every position exactly the matches the finder run in step
// with the parse finds (see match_finder.h): the output does not depend on the
// number of threads. Memory is bounded by the jobs in flight, never by the
// input's size.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "lzh/common/caller_memory.h"
#include "lzh/common/worker_threads.h"
#include "lzh/compress/match_source.h"

namespace lzh {

class TParallelMatches final : public TMatchSource {
   public:
    // Positions per job.
    static constexpr std::uint32_t BlockSize = 65536;
    // More workers than this find matches faster than one parse can use them (the
    // parse and the coding take about a third of one thread's time), and each
    // costs about 2.5 MB: 16 keep a stream under 64 MB resident.
    static constexpr unsigned MaxThreads = 16;
    // The text the encoder must be able to hold ahead of the parse for the jobs
    // that `threads` workers keep in flight.
    static std::size_t TextCapacity(unsigned threads);

    // Starts the workers, which take their memory from the allocator in force
    // here; raises what stopped the first one when not even it can be started
    // (std::system_error, std::bad_alloc).
    TParallelMatches(unsigned threads, std::uint32_t textEnd);
    ~TParallelMatches() override;
    TParallelMatches(const TParallelMatches&) = delete;
    TParallelMatches& operator=(const TParallelMatches&) = delete;

    void Feed(const TSlidingText& text) override;
    std::uint32_t ReadyEnd() const override;
    std::uint32_t ObtainableEnd() const override { return Dispatched; }
    // The next job copies its text from the history of the first position not yet
    // handed out, which a greedy parse's last copy may have passed.
    std::uint32_t TextNeededFrom(std::uint32_t parsePos) const override {
        return HistoryStart(std::min(parsePos, Dispatched));
    }
    // Waits for the job of pos when it is not done; raises what the job raised.
    int Find(std::uint32_t pos, TMatch* matches) override;
    void Skip(std::uint32_t) override {}
    void FindRange(std::uint32_t from, std::uint32_t to, TCallerVector<TPackedMatch>& matches,
                   TCallerVector<std::uint32_t>& ends) override;

   private:
    struct TJob : TCallerMemory {
        std::uint32_t Begin = 0, End = 0;    // the positions whose matches it finds
        std::uint32_t TextFirst = 0;         // the position of Text[0]: RingSize before Begin, or 0
        TCallerVector<std::uint8_t> Text;    // positions TextFirst up to End + MaxCopyLength or the text's end
        TCallerVector<std::uint8_t> Counts;  // the number of matches of each position
        TCallerVector<TPackedMatch> Packed;  // the matches in order
        std::exception_ptr Failure;
        std::atomic<bool> Done{false};
        std::uint32_t ReadPos = 0;  // the parse's place in the job: the next position and
        std::size_t ReadIndex = 0;  // the index of its first match in Packed
    };

    static void FindAll(TMatchFinder& finder, std::uint32_t textEnd, TJob& job);
    static void RunWorker(void* self);
    void Work();
    // The job of pos, done, after the jobs before it are put aside; raises what it raised.
    TJob& JobOf(std::uint32_t pos);

    std::uint32_t TextEnd;
    std::size_t MaxInFlight;
    const lzh_allocator* Allocator;                // the workers' (nullptr: the C++ heap)
    std::uint32_t Dispatched = RingStart;          // the end of the positions handed to jobs
    TCallerDeque<std::unique_ptr<TJob>> InFlight;  // in order of their positions, not yet passed by the parse
    TCallerVector<std::unique_ptr<TJob>> Spare;    // finished with, kept for their buffers

    std::mutex Lock;
    std::condition_variable JobQueued;
    std::condition_variable JobDone;
    TCallerDeque<TJob*> Queue;  // waiting for a worker
    bool Stopping = false;
    const TThreadWork WorkerWork{RunWorker, this};
    TCallerVector<TThread> Workers;
};

}  // namespace lzh
