// The stream form of the decompressor (a TBlockTransport's read and write
// procedures) with procedures that answer as the input's script says: the
// full count, fewer bytes, none, a negative count, more than was asked, or
// the extremes of the count's range. A failure (-1), a count that cannot be
// (below -1, above what was asked or given), a short write and a header field
// read short must each end the decompression at once with its own error and
// no further call; counts within the contract must give
// what honest procedures give, except that a read that reports the end of the
// input early may leave the stream truncated. Nothing may be read or written
// outside the buffers, which AddressSanitizer watches.
//
// Input layout:
//   0      r: the read script's length, r % 32 bytes
//   1      w: the write script's length, w % 32 bytes
//   2..    the read script, then the write script: one byte per call of that
//          procedure, in the order of the calls (the first two reads are the
//          header's fields); calls after a script's end answer honestly.
//          Byte b: b / 32 picks the answer, b % 32 (m) its amount:
//            0, 7  honest
//            1     short: min(count, m) bytes (a read; none when m is 0)
//            2     none: 0
//            3     negative: -1 - m
//            4     long: count + 1 + m (a read moves only what fits)
//            5     INT32_MIN
//            6     INT32_MAX
//   then   the LZH image, header first
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/decompress/block_io.h"
#include "lzh/decompress/decoder_messages.h"
#include "lzh/decompress/decompressor.h"
#include "lzh/decompress/messages.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

const std::string InName = "in.lzh";
const std::string OutName = "out.bin";

enum class TAnswer { Honest, Short, None, Negative, Long, Lowest, Highest };

TAnswer AnswerOf(std::uint8_t b) {
    switch (b / 32) {
        case 1: return TAnswer::Short;
        case 2: return TAnswer::None;
        case 3: return TAnswer::Negative;
        case 4: return TAnswer::Long;
        case 5: return TAnswer::Lowest;
        case 6: return TAnswer::Highest;
        default: return TAnswer::Honest;
    }
}

struct TScripts {
    const std::uint8_t* Read = nullptr;
    std::size_t ReadSize = 0;
    const std::uint8_t* Write = nullptr;
    std::size_t WriteSize = 0;
};

// What the procedures saw and did.
struct TTransportLog {
    TBytes Written;           // every byte handed to the writer
    int Calls = 0;            // read and write calls
    int ReadCalls = 0;
    int WriteCalls = 0;
    int StoppingCall = 0;     // the first call after whose answer the decompressor must stop, 0 for none
    std::string Expected;     // the error it must then raise
    bool EndedEarly = false;  // a block read reported the end while image bytes were left
};

// The procedures of one run over the image, answering as the script says.
class THostileTransport {
   public:
    THostileTransport(const TScripts& scripts, const std::uint8_t* image, std::size_t imageSize, TTransportLog& log)
        : Scripts(scripts), Image(image), ImageSize(imageSize), Log(log) {}

    lzh::TBlockTransport Procedures() { return {this, &THostileTransport::ReadProc, &THostileTransport::WriteProc}; }

   private:
    static std::int32_t ReadProc(void* user, std::uint8_t* buffer, std::int32_t count) {
        return static_cast<THostileTransport*>(user)->Read(buffer, count);
    }
    static std::int32_t WriteProc(void* user, const std::uint8_t* buffer, std::int32_t count) {
        return static_cast<THostileTransport*>(user)->Write(buffer, count);
    }

    static std::uint8_t ScriptByte(const std::uint8_t* script, std::size_t size, int call) {
        return static_cast<std::size_t>(call) < size ? script[call] : 0;
    }
    void CountCall() {
        ++Log.Calls;
        fuzzsupport::Require(Log.StoppingCall == 0, "a procedure is called again after an answer that ends the run");
    }

    // A count outside the contract, or a header field read short.
    void MustStop(const std::string& expected) {
        Log.StoppingCall = Log.Calls;
        Log.Expected = expected;
    }

    // Moves up to n image bytes into the buffer.
    std::int32_t Deliver(std::uint8_t* buffer, std::int32_t n) {
        const std::size_t moved = std::min(static_cast<std::size_t>(n), ImageSize - Pos);
        if (moved > 0) std::memcpy(buffer, Image + Pos, moved);
        Pos += moved;
        return static_cast<std::int32_t>(moved);
    }

    std::int32_t Read(std::uint8_t* buffer, std::int32_t count) {
        fuzzsupport::Require(buffer != nullptr && count > 0 && count <= lzh::IoBlockSize,
                             "the decompressor asks for 1 to IoBlockSize bytes into a buffer");
        CountCall();
        const int call = Log.ReadCalls++;
        const std::uint8_t b = ScriptByte(Scripts.Read, Scripts.ReadSize, call);
        // The first two reads are the header's fields, read for exactly their size.
        const bool header = call < 2;
        const int m = b % 32;
        std::int32_t answer = 0;
        switch (AnswerOf(b)) {
            case TAnswer::Honest: answer = Deliver(buffer, count); break;
            case TAnswer::Short: answer = Deliver(buffer, std::min(count, m)); break;
            case TAnswer::None: answer = 0; break;
            case TAnswer::Negative: answer = -1 - m; break;
            case TAnswer::Long:
                Deliver(buffer, count);
                answer = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{count} + 1 + m, INT32_MAX));
                break;
            case TAnswer::Lowest: answer = INT32_MIN; break;
            case TAnswer::Highest:
                Deliver(buffer, count);
                answer = INT32_MAX;
                break;
        }
        if (answer < -1 || answer > count) {
            MustStop(lzh::ImpossibleReadCountMessage(InName, answer, count));
        } else if (header && answer != count) {
            MustStop(lzh::ReadCountMessage(InName));
        } else if (answer == -1) {
            MustStop(lzh::BlockReadMessage(InName));
        } else if (answer == 0 && Pos < ImageSize) {
            Log.EndedEarly = true;
        }
        return answer;
    }

    std::int32_t Write(const std::uint8_t* buffer, std::int32_t count) {
        fuzzsupport::Require(buffer != nullptr && count > 0 && count <= lzh::IoBlockSize,
                             "the decompressor writes 1 to IoBlockSize bytes from a buffer");
        CountCall();
        const std::uint8_t b = ScriptByte(Scripts.Write, Scripts.WriteSize, Log.WriteCalls++);
        Log.Written.insert(Log.Written.end(), buffer, buffer + count);
        const int m = b % 32;
        std::int32_t answer = count;
        switch (AnswerOf(b)) {
            case TAnswer::Honest: break;
            case TAnswer::Short: answer = std::min(count - 1, m); break;
            case TAnswer::None: answer = 0; break;
            case TAnswer::Negative: answer = -1 - m; break;
            case TAnswer::Long:
                answer = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{count} + 1 + m, INT32_MAX));
                break;
            case TAnswer::Lowest: answer = INT32_MIN; break;
            case TAnswer::Highest: answer = INT32_MAX; break;
        }
        if (answer < -1 || answer > count) {
            MustStop(lzh::ImpossibleWriteCountMessage(OutName, answer, count));
        } else if (answer != count) {
            MustStop(lzh::WriteMessage(OutName));
        }
        return answer;
    }

    const TScripts Scripts;
    const std::uint8_t* const Image;
    const std::size_t ImageSize;
    std::size_t Pos = 0;
    TTransportLog& Log;
};

struct TOutcome {
    std::string Error;  // class and message, empty for success
    TTransportLog Log;
};

TOutcome Decompress(const TScripts& scripts, const std::uint8_t* image, std::size_t imageSize) {
    TOutcome outcome;
    THostileTransport transport(scripts, image, imageSize, outcome.Log);
    const lzh::TBlockTransport procedures = transport.Procedures();
    try {
        lzh::TDecompressor().DecompressStream(procedures, InName, OutName);
    } catch (const lzh::ELibraryError& e) {
        outcome.Error = e.what();
    }
    return outcome;
}

bool IsPrefix(const TBytes& part, const TBytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    TScripts scripts;
    scripts.ReadSize = std::min<std::size_t>(data[0] % 32, size - 2);
    scripts.WriteSize = std::min<std::size_t>(data[1] % 32, size - 2 - scripts.ReadSize);
    scripts.Read = data + 2;
    scripts.Write = scripts.Read + scripts.ReadSize;
    const std::uint8_t* image = scripts.Write + scripts.WriteSize;
    const std::size_t imageSize = static_cast<std::size_t>(data + size - image);

    const TOutcome hostile = Decompress(scripts, image, imageSize);
    const TOutcome honest = Decompress(TScripts{}, image, imageSize);
    fuzzsupport::Require(!honest.Log.EndedEarly, "honest procedures report the end only at the end");

    fuzzsupport::Require(IsPrefix(hostile.Log.Written, honest.Log.Written),
                         "the writer gets bytes that honest procedures do not get");
    if (hostile.Log.StoppingCall != 0) {
        fuzzsupport::Require(hostile.Error == hostile.Log.Expected, [&] {
            return "after an answer that ends the run: \"" + hostile.Error + "\", expected \"" +
                   hostile.Log.Expected + "\"";
        });
        return 0;
    }
    if (hostile.Log.EndedEarly && hostile.Error == lzh::TruncatedMessage) return 0;
    fuzzsupport::Require(hostile.Error == honest.Error, [&] {
        return "within the contract: \"" + hostile.Error + "\", honest procedures \"" + honest.Error + "\"";
    });
    fuzzsupport::Require(hostile.Log.Written == honest.Log.Written, "within the contract the output differs");
    return 0;
}
