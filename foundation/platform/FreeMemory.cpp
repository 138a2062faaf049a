#include "foundation/platform/FreeMemory.h"

#include <malloc.h>

#include <atomic>

// mimalloc's collector: a weak reference, bound only in a program linked with
// mimalloc (QuendrelSvc outside sanitizer builds) and null everywhere else, so
// the foundation library serves both without knowing which allocator it got.
extern "C" void mi_collect(bool force) __attribute__((weak));

namespace {
std::atomic<uint64_t> GHandBacks{0};
} // namespace

void HandBackFreeMemory() {
  if (mi_collect)
    mi_collect(true);
  else
    malloc_trim(0);
  GHandBacks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t FreeMemoryHandBacks() { return GHandBacks.load(std::memory_order_relaxed); }

void HandBackThreadMemory() {
  if (mi_collect)
    mi_collect(true);
}
