#pragma once
// Handing the heap's free memory back to the system. An allocator keeps the pages
// a large burst of work used, ready for the next one; a daemon that may then sit
// idle for hours should not hold hundreds of megabytes it no longer needs.

// Returns what the allocator holds free to the system: mimalloc's collector in a
// program linked with mimalloc, else the C library's trim of every arena.
void HandBackFreeMemory();
