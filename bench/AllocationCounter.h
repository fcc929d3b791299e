#pragma once
// Counts every allocation of the program, so that timed loops can show they make none.
// Include it in exactly one source file of a benchmark program: it replaces the global
// allocation functions.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace netsim::bench {
inline std::atomic<uint64_t> allocationCount{0};
}  // namespace netsim::bench

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    netsim::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
