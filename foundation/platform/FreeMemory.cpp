#include "foundation/platform/FreeMemory.h"

#include <malloc.h>

// mimalloc's collector: a weak reference, bound only in a program linked with
// mimalloc (QuendrelSvc outside sanitizer builds) and null everywhere else, so
// the foundation library serves both without knowing which allocator it got.
extern "C" void mi_collect(bool force) __attribute__((weak));

void HandBackFreeMemory() {
  if (mi_collect)
    mi_collect(true);
  else
    malloc_trim(0);
}
