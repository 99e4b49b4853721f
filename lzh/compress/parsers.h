// The two ways of cutting the input into literals and copies, as steps that
// each write the tokens of the next few thousand positions once their matches
// can be had, so that the input may arrive in pieces.
#pragma once

#include <cstdint>
#include <memory>

#include "lzh/common/caller_memory.h"
#include "lzh/compress/encoder.h"
#include "lzh/compress/match_source.h"
#include "lzh/compress/sliding_text.h"
#include "lzh/compress/token_writer.h"

namespace lzh {

class TParser : public TCallerMemory {
   public:
    virtual ~TParser() = default;

    // The first position whose token is not yet written.
    virtual std::uint32_t Position() const = 0;
    // Writes the next tokens when the source can give the matches they need, at
    // once or (with wait) after waiting; returns whether it wrote any.
    virtual bool Step(TMatchSource& source, const TSlidingText& text, TTokenWriter& tokens, bool wait) = 0;
};

// A parser for the text that ends at textEnd, starting at its first input position.
std::unique_ptr<TParser> MakeParser(TParseMode mode, std::uint32_t textEnd);

}  // namespace lzh
