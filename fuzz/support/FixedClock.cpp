// The fuzz targets' wall clock stands still at 2025-03-07 04:05:06.007 UTC (a day
// and an hour of one digit). A message without a readable time stamp takes the
// current time, and the paths its writing takes depend on that time: with one
// moment, an input takes the same paths on every run and machine, so a run from
// a fixed seed and a crash input replay alike. The targets link with
// --wrap=clock_gettime, which sends our libraries' calls here; libFuzzer's own
// clock (the C++ library's) is untouched, so its time limits still hold.
#include <ctime>

extern "C" int __real_clock_gettime(clockid_t AClock, struct timespec *ATime);

extern "C" int __wrap_clock_gettime(clockid_t AClock, struct timespec *ATime) {
  if (AClock != CLOCK_REALTIME)
    return __real_clock_gettime(AClock, ATime);
  ATime->tv_sec = 1741320306;
  ATime->tv_nsec = 7000000;
  return 0;
}
