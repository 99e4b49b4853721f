// Test-only access to the decoder's module state.
#pragma once

#include <cstdint>

namespace lzh::testaccess {

// Sets what window positions 4036..4095 hold before the stream writes them
// (0 unless a test changes it), so tests can show a stream never reads them.
void SetUnsetWindowFill(std::uint8_t value);

}  // namespace lzh::testaccess
