#include "lzh/compress/parallel_matches.h"

#include <algorithm>

namespace lzh {

namespace {

// Enough jobs that the workers go on while the parse waits for a slow one: a
// segment of repetitive data can take the match finder eight times as long as
// a typical one, and the parse can pass no job until the one before it is
// done. Each job holds about 330 KB, so the number is capped: 16 threads keep
// a stream under 64 MB resident.
constexpr std::size_t MaxJobsInFlight = 64;
std::size_t JobsInFlight(unsigned threads) { return std::min(8 * std::size_t{threads} + 2, MaxJobsInFlight); }

}  // namespace

std::size_t TParallelMatches::TextCapacity(unsigned threads) {
    // The jobs in flight, the one being gathered, the history behind the parse
    // and the parse's reach beyond its position.
    return (JobsInFlight(threads) + 2) * std::size_t{BlockSize} + 2 * RingSize + 2 * MaxCopyLength;
}

TParallelMatches::TParallelMatches(unsigned threads, std::uint32_t textEnd, bool parseSegments)
    : TextEnd(textEnd),
      ParseSegments(parseSegments),
      MaxInFlight(JobsInFlight(threads)),
      Allocator(AllocatorInForce()) {
    // Every job that can be in flight is made now, with room for a block's text
    // and a segment of literals (the tokens' buffers change hands with the
    // parse's): the memory a stream holds then does not depend on how far the
    // workers get ahead, nor on which segments a buffer has seen.
    for (std::size_t n = 0; n < MaxInFlight; ++n) {
        auto job = std::make_unique<TJob>();
        job->Text.reserve(std::size_t{BlockSize} + RingSize + MaxCopyLength);
        if (ParseSegments) {
            job->Tokens.reserve(BlockSize);
        } else {
            job->Counts.reserve(BlockSize);
        }
        Spare.push_back(std::move(job));
    }
    Workers.reserve(threads);
    try {
        for (unsigned n = 0; n < threads; ++n) Workers.push_back(StartThread(WorkerWork));
    } catch (...) {
        // Fewer workers find the same matches; with none, the failure is the caller's.
        if (Workers.empty()) throw;
    }
}

TParallelMatches::~TParallelMatches() {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    JobQueued.notify_all();
    for (const TThread worker : Workers) JoinThread(worker);
}

void TParallelMatches::EnterHistory(TMatchFinder& finder, std::uint32_t textEnd, const TJob& job) {
    finder.Reset(textEnd);
    const TTextView view{job.Text.data(), job.TextFirst};
    for (std::uint32_t pos = job.TextFirst; pos < job.Begin; ++pos) finder.Skip(view, pos);
}

void TParallelMatches::FindAll(TMatchFinder& finder, std::uint32_t textEnd, TJob& job) {
    EnterHistory(finder, textEnd, job);
    const TTextView view{job.Text.data(), job.TextFirst};
    job.Counts.resize(job.End - job.Begin);
    job.Packed.clear();
    TMatch found[MaxMatchesPerPosition];
    for (std::uint32_t pos = job.Begin; pos < job.End; ++pos) {
        const int count = finder.FindMatches(view, pos, MaxLengthAt(pos, textEnd), found);
        job.Counts[pos - job.Begin] = static_cast<std::uint8_t>(count);
        for (int k = 0; k < count; ++k) job.Packed.push_back(PackMatch(found[k]));
    }
}

void TParallelMatches::ParseAll(TWorkerTables& tables, std::uint32_t textEnd, TJob& job) {
    EnterHistory(tables.Finder, textEnd, job);
    const TTextView view{job.Text.data(), job.TextFirst};
    const auto find = [&](std::uint32_t pos, TMatch* found) {
        return tables.Finder.FindMatches(view, pos, MaxLengthAt(pos, textEnd), found);
    };
    CollectMatches(job.Begin, job.End, find, tables.Matches, tables.Ends);
    tables.Parser.Parse(view, job.Begin, job.End, tables.Matches.data(), tables.Ends.data(), job.Tokens);
}

void TParallelMatches::RunWorker(void* self) { static_cast<TParallelMatches*>(self)->Work(); }

void TParallelMatches::Work() {
    const TAllocatorScope scope(Allocator);
    // Made with the first job, so that a failure to make them is that job's.
    std::unique_ptr<TWorkerTables> tables;
    for (;;) {
        TJob* job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            JobQueued.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Stopping) return;
            job = Queue.front();
            Queue.pop_front();
        }
        try {
            if (!tables) tables = std::make_unique<TWorkerTables>();
            if (ParseSegments) {
                ParseAll(*tables, TextEnd, *job);
            } else {
                FindAll(tables->Finder, TextEnd, *job);
            }
        } catch (...) {
            job->Failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> guard(Lock);
            job->Done.store(true, std::memory_order_release);
        }
        JobDone.notify_all();
    }
}

void TParallelMatches::Feed(const TSlidingText& text) {
    while (InFlight.size() < MaxInFlight && Dispatched < TextEnd) {
        const std::uint32_t begin = Dispatched;
        const std::uint32_t end = begin + std::min(BlockSize, TextEnd - begin);
        const std::uint32_t textNeeded = end + static_cast<std::uint32_t>(MaxLengthAt(end, TextEnd));
        if (text.End() < textNeeded) return;
        std::unique_ptr<TJob> job = std::move(Spare.back());
        Spare.pop_back();
        job->Begin = begin;
        job->End = end;
        job->TextFirst = HistoryStart(begin);
        const std::uint8_t* source = text.View().At(job->TextFirst);
        job->Text.assign(source, source + (textNeeded - job->TextFirst));
        job->Failure = nullptr;
        job->Done.store(false, std::memory_order_relaxed);
        job->ReadPos = begin;
        job->ReadIndex = 0;
        // In flight before it is queued, so that a worker never holds a job that
        // nothing owns; a failure to queue it ends the stream before anything waits for it.
        TJob* const queued = job.get();
        InFlight.push_back(std::move(job));
        Dispatched = end;
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Queue.push_back(queued);
        }
        JobQueued.notify_one();
    }
}

std::uint32_t TParallelMatches::ReadyEnd() const {
    std::uint32_t ready = InFlight.empty() ? Dispatched : InFlight.front()->Begin;
    for (const std::unique_ptr<TJob>& job : InFlight) {
        if (!job->Done.load(std::memory_order_acquire)) break;
        ready = job->End;
    }
    return ready;
}

TParallelMatches::TJob& TParallelMatches::JobOf(std::uint32_t pos) {
    while (InFlight.front()->End <= pos) {
        Spare.push_back(std::move(InFlight.front()));
        InFlight.pop_front();
    }
    TJob& job = *InFlight.front();
    if (!job.Done.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> guard(Lock);
        JobDone.wait(guard, [&job] { return job.Done.load(std::memory_order_acquire); });
    }
    if (job.Failure) std::rethrow_exception(job.Failure);
    // Past the positions the parse skipped.
    while (job.ReadPos < pos) job.ReadIndex += job.Counts[job.ReadPos++ - job.Begin];
    return job;
}

int TParallelMatches::Find(std::uint32_t pos, TMatch* matches) {
    TJob& job = JobOf(pos);
    const int count = job.Counts[pos - job.Begin];
    for (int k = 0; k < count; ++k) {
        const TPackedMatch packed = job.Packed[job.ReadIndex + static_cast<std::size_t>(k)];
        matches[k] = TMatch{PackedLength(packed), PackedDistance(packed)};
    }
    job.ReadIndex += static_cast<std::size_t>(count);
    job.ReadPos = pos + 1;
    return count;
}

void TParallelMatches::ParseSegment(std::uint32_t begin, std::uint32_t, TTokens& tokens) {
    TJob& job = JobOf(begin);
    tokens.swap(job.Tokens);
}

}  // namespace lzh
