/*
 * Replaces the global operator new and delete forms shown, sending allocations to malloc or
 * posix_memalign and frees to free, and counts them into thread-local totals only while at least
 * one HeapCountScope is alive on the calling thread. A scope records both totals when it is made
 * and reports the growth since then, so nested scopes each see everything done since their own
 * start.
 */
#include "HeapCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A count rather than a flag, so counting goes on until the outermost scope on the thread ends.
thread_local int activeScopes = 0;
thread_local long counted = 0;
thread_local long freed = 0;

void release (void* p) noexcept
{
    // Freeing null is not counted, as deleting null frees nothing.
    if (activeScopes > 0 && p != nullptr)
        ++freed;
    std::free (p);
}

void* allocate (std::size_t size)
{
    if (activeScopes > 0)
        ++counted;
    // Size 0 becomes 1 because operator new must return a distinct non-null pointer, which
    // malloc(0) need not give.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (activeScopes > 0)
        ++counted;
    void* p = nullptr;
    // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
    // are raised to it; its memory is released by the same free call.
    const auto alignment = static_cast<std::size_t> (align) < sizeof (void*) ? sizeof (void*) : static_cast<std::size_t> (align);
    if (posix_memalign (&p, alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void* allocateNoThrow (std::size_t size) noexcept
{
    if (activeScopes > 0)
        ++counted;
    // The nothrow forms return null on failure instead of throwing bad_alloc.
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

HeapCountScope::HeapCountScope() : start (counted), freesAtStart (freed) { ++activeScopes; }
HeapCountScope::~HeapCountScope() { --activeScopes; }
long HeapCountScope::allocations() const { return counted - start; }
long HeapCountScope::frees() const { return freed - freesAtStart; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
