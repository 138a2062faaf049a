#include "foundation/platform/FreeMemory.h"

#include <malloc.h>
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define QUENDREL_MIMALLOC_OPTIONS 1
#endif

#include <atomic>
#include <mutex>

// mimalloc's collector: a weak reference, bound only in a program linked with
// mimalloc (QuendrelSvc outside sanitizer builds) and null everywhere else, so
// the foundation library serves both without knowing which allocator it got.
extern "C" void mi_collect(bool force) __attribute__((weak));
#ifdef QUENDREL_MIMALLOC_OPTIONS
extern "C" long mi_option_get(mi_option_t option) __attribute__((weak));
extern "C" void mi_option_set(mi_option_t option, long value) __attribute__((weak));
#endif

namespace {
std::atomic<uint64_t> GHandBacks{0};
std::mutex GCollecting;

// mimalloc hands a free page back only once it has stayed free for its
// decommit delay, and a collection does not wait for that: the pages of a burst
// that just ended would stay. A hand-back collects with no delay, then puts the
// delay back (one at a time, so the delay put back is always the real one).
void Collect() {
  if (!mi_collect)
    return;
#ifdef QUENDREL_MIMALLOC_OPTIONS
  if (mi_option_get && mi_option_set) {
    std::lock_guard<std::mutex> lock(GCollecting);
    const long delay = mi_option_get(mi_option_decommit_delay);
    mi_option_set(mi_option_decommit_delay, 0);
    mi_collect(true);
    mi_option_set(mi_option_decommit_delay, delay);
    return;
  }
#endif
  mi_collect(true);
}
} // namespace

void HandBackFreeMemory() {
  if (mi_collect)
    Collect();
  else
    malloc_trim(0);
  GHandBacks.fetch_add(1, std::memory_order_relaxed);
}

uint64_t FreeMemoryHandBacks() { return GHandBacks.load(std::memory_order_relaxed); }

void HandBackThreadMemory() { Collect(); }
