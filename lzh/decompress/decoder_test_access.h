// Test-only access to what the decoder leaves to the implementation. The hook
// exists only in the library's internal build (LZH_TEST_HOOKS); the installed
// libraries hold the fixed value instead.
#pragma once

#include <cstdint>

#if defined(LZH_TEST_HOOKS)
#include <atomic>
#endif

namespace lzh::testaccess {

#if defined(LZH_TEST_HOOKS)

namespace detail {
inline std::atomic<std::uint8_t> UnsetWindowFill{0};
}  // namespace detail

// Sets what window positions 4036..4095 hold before a stream writes them
// (0 unless a test changes it), so tests can show a stream never reads them.
inline void SetUnsetWindowFill(std::uint8_t value) { detail::UnsetWindowFill.store(value, std::memory_order_relaxed); }
inline std::uint8_t UnsetWindowFill() { return detail::UnsetWindowFill.load(std::memory_order_relaxed); }

#else

inline constexpr std::uint8_t UnsetWindowFill() { return 0; }

#endif

}  // namespace lzh::testaccess
