// Counts every allocation of the benchmark program: include it in exactly one file
// of a benchmark program, which then replaces the global operator new and delete.
// A benchmark reads bb::bench::Allocations() before and after the work it measures
// to prove that the work allocates nothing per cycle.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bb::bench {

inline std::atomic<std::uint64_t> g_allocations{0};

inline std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace bb::bench

void* operator new(std::size_t n)
{
    bb::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
