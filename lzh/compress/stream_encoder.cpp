#include "lzh/compress/stream_encoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/compress/parallel_matches.h"
#include "lzh/compress/parsers.h"
#include "lzh/compress/segment_parse.h"
#include "lzh/compress/sequential_matches.h"
#include "lzh/compress/sliding_text.h"
#include "lzh/compress/token_writer.h"

namespace lzh {

namespace {

// The text held for a parse in one thread: the history behind the parse, a
// segment and the reach beyond it, and room for the input to arrive in large pieces.
constexpr std::size_t SequentialTextCapacity = SegmentSize + 2 * RingSize;
// The image's bytes held back before the parse waits for the caller to take
// them; a step adds at most a segment's tokens more.
constexpr std::size_t PendingLimit = 65536;

}  // namespace

TStreamEncoder::TStreamEncoder() = default;
TStreamEncoder::~TStreamEncoder() = default;

void TStreamEncoder::Begin(std::uint64_t size, TParseMode mode, unsigned threads, bool wholeImage) {
    RefuseOversizedInput(size);
    Tokens.reset();
    Parser.reset();
    Source = nullptr;
    Text = nullptr;
    ParallelSource.reset();
    ParallelText.reset();

    TextEnd = RingStart + static_cast<std::uint32_t>(size);
    Accepted = 0;
    Declared = size;
    WholeImage = wholeImage;
    Parsed = false;
    Pending.assign(HeaderSize, 0);
    PendingRead = 0;
    WriteLittleEndian32(Pending.data(), LzhSignature);
    WriteLittleEndian32(Pending.data() + SignatureSize, static_cast<std::uint32_t>(size));

    const unsigned workers = std::min(threads, TParallelMatches::MaxThreads);
    if (workers > 1 && size > TParallelMatches::BlockSize) {
        try {
            ParallelText = std::make_unique<TSlidingText>(TParallelMatches::TextCapacity(workers));
            ParallelSource = std::make_unique<TParallelMatches>(workers, TextEnd, mode == TParseMode::CostBased);
            Text = ParallelText.get();
            Source = ParallelSource.get();
        } catch (const std::system_error&) {
            // No thread could be started: the parse's own thread finds the same matches.
            ParallelText.reset();
        }
    }
    if (Text == nullptr) {
        if (!SequentialText) {
            SequentialText = std::make_unique<TSlidingText>(SequentialTextCapacity);
            SequentialSource = std::make_unique<TSequentialMatches>(*SequentialText);
        }
        SequentialSource->Reset(TextEnd);
        Text = SequentialText.get();
        Source = SequentialSource.get();
    }
    Text->Reset();
    Parser = MakeParser(mode, TextEnd);
    Tokens = std::make_unique<TTokenWriter>(Pending);
}

bool TStreamEncoder::Finished() const { return Parsed && (WholeImage || PendingSize() == 0); }

std::vector<std::uint8_t> TStreamEncoder::TakeImage() {
    std::vector<std::uint8_t> image(Pending.begin(), Pending.end());
    Pending = TCallerVector<std::uint8_t>();
    return image;
}

void TStreamEncoder::Handout(std::uint8_t* out, std::size_t outSize, std::size_t& outPos) {
    if (WholeImage) return;
    const std::size_t given = std::min(PendingSize(), outSize - outPos);
    if (given > 0) std::memcpy(out + outPos, Pending.data() + PendingRead, given);
    outPos += given;
    PendingRead += given;
}

void TStreamEncoder::Encode(const std::uint8_t* in, std::size_t inSize, std::size_t& inPos, std::uint8_t* out,
                            std::size_t outSize, std::size_t& outPos, bool inputEnds) {
    const std::uint64_t offered = inSize - inPos;
    if (offered > Declared - Accepted)
        throw EInputSizeMismatch("LZH : the input goes on past the " + std::to_string(Declared) +
                                 " bytes declared for it");
    for (;;) {
        Handout(out, outSize, outPos);
        if (Finished()) return;

        bool progressed = false;
        // The parse reads the text from its position on (the bytes of its
        // literals), the source from wherever it still searches.
        const std::size_t taken = Text->Append(in + inPos, inSize - inPos, Source->TextNeededFrom(Parser->Position()));
        inPos += taken;
        Accepted += taken;
        progressed = taken > 0;
        Source->Feed(*Text);

        const bool ended = inputEnds && inPos == inSize;
        if (ended && Accepted < Declared)
            throw EInputSizeMismatch("LZH : the input ended after " + std::to_string(Accepted) + " of the " +
                                     std::to_string(Declared) + " bytes declared for it");
        if (!Parsed && (WholeImage || PendingSize() < PendingLimit)) {
            if (PendingRead > 0) {
                Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(PendingRead));
                PendingRead = 0;
            }
            // Wait for the workers only when nothing else can move: the input
            // is complete, or the text is full with input still offered.
            const bool wait = Accepted == Declared || inPos < inSize;
            const bool stepped = Parser->Step(*Source, *Text, *Tokens, wait);
            if (stepped) progressed = true;
            if (Parser->Position() == TextEnd) {
                Tokens->Finish();
                Parsed = true;
                progressed = true;
            } else if (stepped && inPos == inSize && Accepted < Declared) {
                // The offered input is all taken and more is to come: the
                // caller's next piece lets new jobs start, which coding on
                // through the segments already done would leave the workers without.
                Handout(out, outSize, outPos);
                return;
            }
        }
        if (!progressed) return;
    }
}

}  // namespace lzh
