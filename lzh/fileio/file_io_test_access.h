// Test-only faults in the file primitives: a chosen FileRead or FileWrite call
// fails (-1) or transfers fewer bytes than asked, as a failing device or a full
// disk makes the Win32 calls do; a chosen FileFlush or FileClose call reports
// failure (the handle is closed all the same), as fsync and close do with EIO. Calls are counted from the last ClearFaults;
// without an injected fault the primitives behave as they always do. The
// counts are atomic: decompressions in several threads call the primitives at once.
// The faults exist only in the library's internal build (LZH_TEST_HOOKS): in the
// installed libraries the primitives count nothing and share no state.
#pragma once

#include <cstdint>

#if defined(LZH_TEST_HOOKS)
#include <atomic>
#endif

namespace lzh::fileio::testaccess {

enum class TCall { Read, Write, Flush, Close };

#if defined(LZH_TEST_HOOKS)

namespace detail {

struct TCallFaults {
    std::atomic<int> Calls{0};                  // calls made since the last ClearFaults
    std::atomic<int> FaultyCall{0};             // 1-based number of the call that goes wrong; 0 for none
    std::atomic<std::int32_t> FaultyCount{-1};  // what that call transfers at most; -1 makes it fail
};

struct TFaults {
    TCallFaults Calls[4];
    TCallFaults& Of(TCall call) { return Calls[static_cast<int>(call)]; }
};

inline TFaults Faults;

}  // namespace detail

// Makes the nth call of the kind, counted from the last ClearFaults, fail
// (limit -1) or transfer at most limit bytes (reads and writes). The bytes it does transfer are
// really read or written.
inline void InjectFault(TCall call, int nth, std::int32_t limit = -1) {
    detail::Faults.Of(call).FaultyCall = nth;
    detail::Faults.Of(call).FaultyCount = limit;
}

// Removes the faults and restarts the call counts.
inline void ClearFaults() {
    for (detail::TCallFaults& faults : detail::Faults.Calls) {
        faults.FaultyCall = 0;
        faults.FaultyCount = -1;
        faults.Calls = 0;
    }
}

// Calls of the kind made since the last ClearFaults.
inline int CallsMade(TCall call) { return detail::Faults.Of(call).Calls; }

// For the implementations of FileRead and FileWrite: how many of count bytes
// this call may transfer, or -1 when it is to fail.
inline std::int32_t AllowedCount(TCall call, std::int32_t count) {
    detail::TCallFaults& faults = detail::Faults.Of(call);
    if (++faults.Calls != faults.FaultyCall) return count;
    const std::int32_t limit = faults.FaultyCount;
    // No std::min here: <windows.h>, included before this header, defines a min macro.
    return limit < 0 ? -1 : limit < count ? limit : count;
}

// For the implementations of FileFlush and FileClose: true when this call is to report failure.
inline bool Fails(TCall call) { return AllowedCount(call, 0) < 0; }

#else

inline constexpr std::int32_t AllowedCount(TCall, std::int32_t count) { return count; }
inline constexpr bool Fails(TCall) { return false; }

#endif

}  // namespace lzh::fileio::testaccess
