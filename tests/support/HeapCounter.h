#pragma once

// Counts the heap allocations and frees made on the calling thread while a
// scope is alive. Linking quillmere_heap_counter replaces the global operator
// new and delete of the test executable.
class HeapCountScope
{
public:
    HeapCountScope();
    ~HeapCountScope();
    HeapCountScope (const HeapCountScope&) = delete;
    HeapCountScope& operator= (const HeapCountScope&) = delete;

    long allocations() const;
    long frees() const;

private:
    long start;
    long freesAtStart;
};
