/*
 * Raises the exception for an index that a TOwningList refused, chosen by the list's compile-time
 * fault.
 */
#include "model/OwningList.h"

#include "foundation/Format.h"
#include "model/SyslogParts.h"

#include <stdexcept>

void RaiseIndexFault(TIndexFault AFault, int AIndex) {
  switch (AFault) {
  case TIndexFault::Argument:
    throw EArgumentOutOfRangeException("Argument out of range");
  case TIndexFault::ListIndex:
    throw EListError(Format("List index out of bounds (%d)", AIndex));
  case TIndexFault::OutOfRange:
    throw std::out_of_range(Format("Argument out of range: %d", AIndex));
  case TIndexFault::ArgumentIndex:
    break;
  }
  // Reached by ArgumentIndex and by any value outside the enum, so the function never returns, as
  // [[noreturn]] demands.
  throw EArgumentOutOfRangeException(Format("Argument out of range (index %d)", AIndex));
}
