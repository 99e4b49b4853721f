// Test-only access to what the decoder leaves to the implementation.
#pragma once

#include <atomic>
#include <cstdint>

namespace lzh::testaccess {

namespace detail {
inline std::atomic<std::uint8_t> UnsetWindowFill{0};
}  // namespace detail

// Sets what window positions 4036..4095 hold before a stream writes them
// (0 unless a test changes it), so tests can show a stream never reads them.
inline void SetUnsetWindowFill(std::uint8_t value) { detail::UnsetWindowFill.store(value, std::memory_order_relaxed); }
inline std::uint8_t UnsetWindowFill() { return detail::UnsetWindowFill.load(std::memory_order_relaxed); }

}  // namespace lzh::testaccess
