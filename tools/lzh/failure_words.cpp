#include "failure_words.h"

#include <algorithm>
#include <cstring>

#include "lzh.h"
#include "lzh/common/format.h"

namespace lzhtool {

namespace {

constexpr char SignatureText[] = "!HZL";  // lzh::LzhSignature as it stands in a file

std::string CommonFault(int code) {
    switch (code) {
        case LZH_ERROR_MEMORY:
            return "out of memory";
        case LZH_ERROR_LIMIT:
            return "larger than the format's limit of 2,147,483,647 bytes";
        default:
            return std::string("internal error (") + lzh_error_name(code) + ")";
    }
}

}  // namespace

std::string HeaderFault(const std::uint8_t* start, std::size_t size) {
    const std::size_t signatureSeen = std::min<std::size_t>(size, lzh::SignatureSize);
    if (std::memcmp(start, SignatureText, signatureSeen) != 0) return "not in LZH format";
    if (size < static_cast<std::size_t>(lzh::HeaderSize)) return "file ends inside the header";
    // The signature is right; a negative OriginalSize is the other way a header is wrong.
    return lzh_original_size(start, size) < 0 ? "not in LZH format (negative original size)" : "";
}

std::string DecodeFault(int code, const TDecodeFacts& facts) {
    if (code != LZH_ERROR_FORMAT) return CommonFault(code);
    if (!facts.HeaderTaken) {
        const std::string fault = HeaderFault(facts.Start, facts.StartSize);
        return fault.empty() ? "not in LZH format" : fault;
    }
    // The bitstream asked for more than the input holds, or held a copy past the
    // header's size. The decoder keeps a token's worth of bytes ahead while more
    // may come, so a copy past the size within the input's last few dozen bytes is
    // found only at the end, and reads as the end as well.
    return facts.AtInputEnd ? "unexpected end of file" : "invalid compressed data";
}

std::string EncodeFault(int code) {
    if (code == LZH_ERROR_SIZE) return "file size changed while it was read";
    return CommonFault(code);
}

}  // namespace lzhtool
