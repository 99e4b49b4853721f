// Matches found ahead of the parse by worker threads, one block of positions
// per job; for the cost-based parse, a job also parses its block, which is one
// segment (segment_parse.h). A job's finder first enters the RingSize positions
// before its block, so it finds at every position exactly the matches the
// finder run in step with the parse finds (see match_finder.h): the output does
// not depend on the number of threads. Memory is bounded by the jobs in
// flight, never by the input's size.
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
#include "lzh/compress/segment_parse.h"

namespace lzh {

class TParallelMatches final : public TMatchSource {
   public:
    // Positions per job: a segment, so that a job can parse its block.
    static constexpr std::uint32_t BlockSize = SegmentSize;
    // More workers than this do their work faster than the coding in the
    // calling thread can use it; each costs about 5 MB up to 8, the jobs in
    // flight being capped beyond: 16 keep a stream under 64 MB resident.
    static constexpr unsigned MaxThreads = 16;
    // The text the encoder must be able to hold ahead of the parse for the jobs
    // that `threads` workers keep in flight.
    static std::size_t TextCapacity(unsigned threads);

    // Starts the workers, which also parse each block with parseSegments and
    // take their memory from the allocator in force here; raises what stopped
    // the first one when not even it can be started (std::system_error,
    // std::bad_alloc).
    TParallelMatches(unsigned threads, std::uint32_t textEnd, bool parseSegments);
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
    // Waits for the job of the segment when it is not done; raises what it raised.
    void ParseSegment(std::uint32_t begin, std::uint32_t end, TTokens& tokens) override;

   private:
    struct TJob : TCallerMemory {
        std::uint32_t Begin = 0, End = 0;  // the positions whose matches it finds
        std::uint32_t TextFirst = 0;       // the position of Text[0]: RingSize before Begin, or 0
        TCallerVector<std::uint8_t> Text;  // positions TextFirst up to End + MaxCopyLength or the text's end
        // Without parseSegments, the block's matches: the number of each
        // position's, then all in order; with it, the block's tokens.
        TCallerVector<std::uint8_t> Counts;
        TCallerVector<TPackedMatch> Packed;
        TTokens Tokens;
        std::exception_ptr Failure;
        std::atomic<bool> Done{false};
        std::uint32_t ReadPos = 0;  // the parse's place in the job: the next position and
        std::size_t ReadIndex = 0;  // the index of its first match in Packed
    };

    // What a worker keeps from job to job; with parseSegments, the matches of
    // its job stay here, and only the tokens go to the job.
    struct TWorkerTables : TCallerMemory {
        TMatchFinder Finder;
        TSegmentParser Parser;
        TCallerVector<TPackedMatch> Matches;
        TCallerVector<std::uint32_t> Ends;  // where the matches of each position end in Matches
    };

    // Enters the history before the job's block into finder, for a text ending at textEnd.
    static void EnterHistory(TMatchFinder& finder, std::uint32_t textEnd, const TJob& job);
    // The job's matches, for the greedy parse.
    static void FindAll(TMatchFinder& finder, std::uint32_t textEnd, TJob& job);
    // The job's tokens, for the cost-based parse.
    static void ParseAll(TWorkerTables& tables, std::uint32_t textEnd, TJob& job);
    static void RunWorker(void* self);
    void Work();
    // The job of pos, done, after the jobs before it are put aside; raises what it raised.
    TJob& JobOf(std::uint32_t pos);

    std::uint32_t TextEnd;
    bool ParseSegments;
    std::size_t MaxInFlight;
    const lzh_allocator* Allocator;                // the workers' (nullptr: the C++ heap)
    std::uint32_t Dispatched = RingStart;          // the end of the positions handed to jobs
    TCallerDeque<std::unique_ptr<TJob>> InFlight;  // in order of their positions, not yet passed by the parse
    TCallerVector<std::unique_ptr<TJob>> Spare;    // not in flight, kept for their buffers

    std::mutex Lock;
    std::condition_variable JobQueued;
    std::condition_variable JobDone;
    TCallerDeque<TJob*> Queue;  // waiting for a worker
    bool Stopping = false;
    const TThreadWork WorkerWork{RunWorker, this};
    TCallerVector<TThread> Workers;
};

}  // namespace lzh
