// Runs one open in a child process and measures it: whether it finished in
// time, how long it took and how far its peak memory rose above the child's
// starting point. A crash or a hang in the library then fails one test
// instead of the whole suite. On Windows the open runs in the test process
// (see bounded_open.cpp).
#ifndef KLARVO_TESTS_SUPPORT_BOUNDED_OPEN_H
#define KLARVO_TESTS_SUPPORT_BOUNDED_OPEN_H

#include <functional>
#include <string>

namespace klarvo::test {

struct OpenCost {
  bool finished = false;   // exited normally within the time limit
  int exit_code = -1;      // the child's exit status (the open's own verdict)
  int signal = 0;          // the signal that ended the child, if any
  double seconds = 0;      // wall time of the open
  long peak_rise_kib = 0;  // peak resident size above the child's start
};

// Runs open (which returns the child's exit code) in a forked child, killing
// it after limit_seconds.
OpenCost MeasureInChild(const std::function<int()>& open, double limit_seconds);

// Fixed bounds for hostile and damaged inputs: far above what a normal open
// costs, far below what a runaway loop or allocation reaches.
constexpr double kOpenTimeLimitSeconds = 2.0;
constexpr long kOpenMemoryLimitKib = 64 * 1024;

}  // namespace klarvo::test

#endif
