#include "support/bounded_open.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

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
