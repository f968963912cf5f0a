#pragma once

// Inlining that the error reports depend on, for GCC and clang as for MSVC:
// a standard attribute in [[gnu::...]] form means nothing to MSVC.
#if defined(_MSC_VER) && !defined(__clang__)
#define DUSTLOG_NOINLINE __declspec(noinline)
#define DUSTLOG_ALWAYS_INLINE __forceinline
#else
#define DUSTLOG_NOINLINE [[gnu::noinline]]
#define DUSTLOG_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif
