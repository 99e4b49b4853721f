// Real machine code and data for the compressor's tests, from the files that
// lzh_unit_tests names in its build (LZH_TEST_EXECUTABLE and the others).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "support/files.h"

namespace testsupport {

// More than 2 MB of real machine code and data: this test program, then the lzh
// tool and a Wine DLL where they are at hand. Any such bytes serve, since each
// image is compared with another form's; should the files give less, what they
// gave is repeated with its bytes shifted by each round, so that the input stays
// large and the repeats are not plain copies.
inline const TBytes& RealBinary() {
    constexpr std::size_t Size = 2 * 1024 * 1024 + 12345;
    static const TBytes bytes = [] {
        TBytes gathered;
        for (const char* path : {LZH_TEST_EXECUTABLE, LZH_REAL_EXECUTABLE, LZH_WINE_DLL_DIR "/shell32.dll"}) {
            if (gathered.size() >= Size) break;
            const TBytes file = ReadFile(path);
            gathered.insert(gathered.end(), file.begin(),
                            file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), Size - gathered.size())));
        }
        const std::size_t found = gathered.size();
        for (std::size_t i = found; found > 0 && i < Size; ++i)
            gathered.push_back(static_cast<std::uint8_t>(gathered[i % found] + 29 * (i / found)));
        return gathered;
    }();
    return bytes;
}

}  // namespace testsupport
