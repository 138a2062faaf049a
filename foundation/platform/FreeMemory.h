#pragma once
// Handing the heap's free memory back to the system. An allocator keeps the pages
// a large burst of work used, ready for the next one; a daemon that may then sit
// idle for hours should not hold hundreds of megabytes it no longer needs.
#include <cstdint>

// Returns what the allocator holds free to the system: mimalloc's collector in a
// program linked with mimalloc, else the C library's trim of every arena.
void HandBackFreeMemory();

// How many times HandBackFreeMemory has run. mimalloc keeps a heap per thread
// that only its thread can hand back: a long-lived thread that sees the count
// change calls HandBackThreadMemory.
uint64_t FreeMemoryHandBacks();

// Hands back what the calling thread's own heap holds free (mimalloc's); nothing
// to do with the C library's allocator, whose trim reaches every arena.
void HandBackThreadMemory();
