#pragma once
// Included by the main() file of each manager test program. Under the leak
// checker, what Qt allocates once for the life of the process and never frees
// is not reported: the scroller each PDF view registers for its viewport and
// the PDF renderer's worker thread. Leaks of our own are still reported.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:QScroller::grabGesture\n"
         "leak:libQt6Pdf.so\n";
}
