// Counts heap allocations through operator new, so that a benchmark can show what a path allocates
// (the engine's and the game's; Bullet allocates with malloc and is not counted). It replaces the
// program's global operator new and delete: include it in exactly one file of a benchmark program.
// The replacement pair is malloc/free underneath, which GCC's pairing check cannot see through.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

static std::atomic<long> g_allocations{0};

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
