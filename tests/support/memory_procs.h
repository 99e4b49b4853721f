// BlockIoProc procedures over memory, one byte per call as the decoder makes
// them: the reader hands out In and then reports the end, the writer appends to Out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

struct TMemoryProcs {
    static inline std::vector<std::uint8_t> In;
    static inline std::size_t Pos = 0;
    static inline std::vector<std::uint8_t> Out;

    static void Reset(std::vector<std::uint8_t> input) {
        In = std::move(input);
        Pos = 0;
        Out.clear();
    }
    static void Read(std::uint8_t* b, std::uint16_t, std::uint16_t& actual) {
        actual = 0;
        if (Pos < In.size()) {
            *b = In[Pos++];
            actual = 1;
        }
    }
    static void Write(std::uint8_t* b, std::uint16_t count, std::uint16_t& actual) {
        Out.push_back(*b);
        actual = count;
    }
};

}  // namespace testsupport
