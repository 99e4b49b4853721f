// The compressor as a stream: the input in pieces of any size, the image in
// pieces of any size, in memory bounded by the window, the parse's reach and
// fixed buffers (and, with worker threads, their jobs in flight), never by the
// input's size. The image is the same for every way the input is cut and
// every thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lzh/common/caller_memory.h"
#include "lzh/common/errors.h"
#include "lzh/compress/encoder.h"

namespace lzh {

// The input went on past, or ended before, the size the stream was begun with.
class EInputSizeMismatch : public ElzhException {
   public:
    __attribute__((always_inline)) explicit EInputSizeMismatch(std::string message)
        : ElzhException(TErrorKind::Size, std::move(message)) {}
    const char* ClassName() const noexcept override { return "EInputSizeMismatch"; }
};

class TMatchSource;
class TParser;
class TSequentialMatches;
class TSlidingText;
class TTokenWriter;

class TStreamEncoder : public TCallerMemory {
   public:
    TStreamEncoder();
    ~TStreamEncoder();
    TStreamEncoder(const TStreamEncoder&) = delete;
    TStreamEncoder& operator=(const TStreamEncoder&) = delete;

    // Starts an image of size input bytes (ElzhException above the format's
    // limit), dropping one in progress. threads > 1 finds matches in that many
    // worker threads (at most 16, fewer when the system starts fewer). With wholeImage the
    // image is kept until the end, for TakeImage, instead of being handed out.
    void Begin(std::uint64_t size, TParseMode mode, unsigned threads, bool wholeImage = false);

    // Takes input from in[inPos..inSize) and writes image bytes to out[outPos..outSize),
    // advancing both positions, as far as it can; inputEnds tells that in holds
    // the input's last byte. Raises EInputSizeMismatch when the input goes on past
    // the declared size or ends before it, std::bad_alloc when memory runs out.
    void Encode(const std::uint8_t* in, std::size_t inSize, std::size_t& inPos, std::uint8_t* out,
                std::size_t outSize, std::size_t& outPos, bool inputEnds);

    // Whether the whole image has been written (or, with wholeImage, made).
    bool Finished() const;
    // The whole image, once Finished with wholeImage.
    std::vector<std::uint8_t> TakeImage();

   private:
    std::size_t PendingSize() const { return Pending.size() - PendingRead; }
    // Copies what of the image fits to out[outPos..outSize), unless it is kept whole.
    void Handout(std::uint8_t* out, std::size_t outSize, std::size_t& outPos);

    std::uint32_t TextEnd = 0;
    std::uint64_t Accepted = 0;  // input bytes taken
    std::uint64_t Declared = 0;
    bool WholeImage = false;
    bool Parsed = false;  // every token and the padding are in Pending
    // The image's bytes not yet handed out start at Pending[PendingRead].
    TCallerVector<std::uint8_t> Pending;
    std::size_t PendingRead = 0;
    // The text and matches of a stream parsed in one thread are kept from
    // stream to stream: their tables are most of what a small stream costs.
    // Those of worker threads are made for each stream that uses them.
    std::unique_ptr<TSlidingText> SequentialText;
    std::unique_ptr<TSequentialMatches> SequentialSource;
    std::unique_ptr<TSlidingText> ParallelText;
    std::unique_ptr<TMatchSource> ParallelSource;
    TSlidingText* Text = nullptr;    // the stream's: one of the two above
    TMatchSource* Source = nullptr;
    std::unique_ptr<TParser> Parser;
    std::unique_ptr<TTokenWriter> Tokens;
};

}  // namespace lzh
