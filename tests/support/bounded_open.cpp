#include "support/bounded_open.h"

#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Windows has no fork, and its peak working set cannot be reset: the open
// runs in this process, timed, and its memory is the peak of the heap
// allocated through operator new (which is where the library allocates)
// above the level at its start. A crash therefore ends the whole test
// program, and a hang is left to the test runner's time limit.

namespace {

std::atomic<size_t> heap_in_use{0};
std::atomic<size_t> heap_peak{0};

// Each block carries its size in front, in a header that keeps the
// allocator's alignment.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(size_t), "the header holds the block's size");

void* CountedAllocate(size_t size) {
  if (size > static_cast<size_t>(-1) - kHeader) throw std::bad_alloc();
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  size_t now = heap_in_use.fetch_add(size) + size;
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<unsigned char*>(block) + kHeader;
}

void CountedFree(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<unsigned char*>(pointer) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  heap_in_use.fetch_sub(size);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return CountedAllocate(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountedFree(pointer); }

namespace klarvo::test {

OpenCost MeasureInChild(const std::function<int()>& open, double limit_seconds) {
  OpenCost cost;
  size_t before = heap_in_use.load();
  heap_peak.store(before);
  auto start = std::chrono::steady_clock::now();
  cost.exit_code = open();
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t peak = heap_peak.load();
  cost.peak_rise_kib = static_cast<long>((peak > before ? peak - before : 0) / 1024);
  cost.finished = cost.seconds <= limit_seconds;
  return cost;
}

}  // namespace klarvo::test

#else
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace klarvo::test {
namespace {

long PeakKib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Report {
  double seconds;
  long rise_kib;
};

}  // namespace

OpenCost MeasureInChild(const std::function<int()>& open, double limit_seconds) {
  OpenCost cost;
  int fds[2];
  if (pipe(fds) != 0) return cost;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return cost;
  }
  if (pid == 0) {
    close(fds[0]);
    long before = PeakKib();
    auto start = std::chrono::steady_clock::now();
    int code = open();
    Report report;
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.rise_kib = PeakKib() - before;
    ssize_t written = write(fds[1], &report, sizeof report);
    (void)written;
    _exit(code);
  }
  close(fds[1]);
  Report report{};
  pollfd waiting{fds[0], POLLIN, 0};
  int ready = poll(&waiting, 1, static_cast<int>(limit_seconds * 1000) + 1000);
  bool reported = ready > 0 && read(fds[0], &report, sizeof report) == sizeof report;
  close(fds[0]);
  if (!reported) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (reported && WIFEXITED(status)) {
    cost.finished = report.seconds <= limit_seconds;
    cost.exit_code = WEXITSTATUS(status);
    cost.seconds = report.seconds;
    cost.peak_rise_kib = report.rise_kib;
  }
  if (WIFSIGNALED(status)) cost.signal = WTERMSIG(status);
  return cost;
}

}  // namespace klarvo::test
#endif
