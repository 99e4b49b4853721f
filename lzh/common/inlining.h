// Inlining hints for the decoder's hot loop: what must be merged into it so that
// its state stays in registers, and what must stay out of it for the same reason.
#pragma once

#if defined(__GNUC__)
#define LZH_ALWAYS_INLINE __attribute__((always_inline)) inline
#define LZH_OUT_OF_LINE __attribute__((noinline))
#else
#define LZH_ALWAYS_INLINE inline
#define LZH_OUT_OF_LINE
#endif
