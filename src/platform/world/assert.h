#pragma once
// Assertions for invariants of the engine and the game: states that no content can cause and that
// only a programming error reaches (a handle of another world, a routine table past its id range, a
// frame inside a frame). Content errors are not asserted; they are logged and the run goes on.
// Active unless NDEBUG is defined; the default build keeps them on.

namespace tg::detail {
[[noreturn]] void assertion_failed(const char* condition, const char* what, const char* file, int line);
}

#ifdef NDEBUG
#define TG_ASSERT(condition, what) ((void)0)
#else
#define TG_ASSERT(condition, what) \
    ((condition) ? (void)0 : ::tg::detail::assertion_failed(#condition, what, __FILE__, __LINE__))
#endif
