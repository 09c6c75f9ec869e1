// bench/compare: times one complete open + record + every property + close
// per file and contender, in one process and one run, and counts the read
// system calls and bytes each open costs (from /proc/self/io).
//
//   compare [--runs N] [--json FILE] [--files] [--fixed-order] PATH...
//
// PATHs are files or directories (searched recursively). Prints one table
// per container family and writes the same figures as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "contenders.h"
#include "klarvo/klarvo.h"

// The process's heap, counted: every allocation of the library (which calls
// the global operator new) passes here. One thread measures at a time.
namespace {
std::atomic<uint64_t> heap_in_use{0};
std::atomic<uint64_t> heap_peak{0};
constexpr size_t kHeapHeader = alignof(std::max_align_t);

void* CountedNew(size_t size) {
  void* block = std::malloc(size + kHeapHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  uint64_t now = heap_in_use += size;
  if (now > heap_peak) heap_peak = now;
  return static_cast<char*>(block) + kHeapHeader;
}

void CountedDelete(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeapHeader;
  heap_in_use -= *static_cast<size_t*>(block);
  std::free(block);
}
}  // namespace

void* operator new(size_t size) { return CountedNew(size); }
void* operator new[](size_t size) { return CountedNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* pointer) noexcept { CountedDelete(pointer); }
void operator delete[](void* pointer) noexcept { CountedDelete(pointer); }
void operator delete(void* pointer, size_t) noexcept { CountedDelete(pointer); }
void operator delete[](void* pointer, size_t) noexcept { CountedDelete(pointer); }

namespace bench {
uint64_t HeapInUse() { return heap_in_use; }
uint64_t HeapPeak() { return heap_peak; }
void ResetHeapPeak() { heap_peak = heap_in_use.load(); }
}  // namespace bench

namespace {

namespace fs = std::filesystem;
using bench::Contender;

struct IoCounts {
  long long syscr = -1;
  long long rchar = -1;
};

// /proc/self/io, kept open and read with pread; reading it costs a read call
// of its own, which the calibration takes off again.
class ProcIo {
 public:
  ProcIo() : fd_(::open("/proc/self/io", O_RDONLY | O_CLOEXEC)) {}
  ~ProcIo() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  IoCounts Sample() const {
    IoCounts counts;
    char text[512];
    if (fd_ < 0) return counts;
    ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return counts;
    text[n] = 0;
    const char* r = std::strstr(text, "rchar:");
    const char* s = std::strstr(text, "syscr:");
    if (r) counts.rchar = std::atoll(r + 6);
    if (s) counts.syscr = std::atoll(s + 6);
    return counts;
  }

 private:
  int fd_;
};

struct Measure {
  bool ok = false;
  double median_us = 0;
  long long reads = -1;
  long long bytes = -1;
};

struct FileResult {
  std::string path;
  std::string family;
  uint64_t size = 0;
  bool heap_ok = false;
  bench::HeapFigures heap;
  std::vector<Measure> by_contender;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The contenders in the order they were added.
std::vector<size_t> FixedOrder(size_t count) {
  std::vector<size_t> order(count);
  for (size_t c = 0; c < count; ++c) order[c] = c;
  return order;
}

// The order of one timed run, so that over the runs every contender follows
// every other equally often. With p the smallest prime at least the count,
// a run visits start, start + step, start + 2 step, ... (mod p), leaving out
// the numbers past the count: a step s puts b right after a exactly when
// b - a = s (mod p), and the runs take every step from 1 to p - 1 in turn,
// so every ordered pair is adjacent once in every p - 1 runs. Turning the
// contenders in one fixed cycle instead would keep every contender behind
// the same predecessor in every run.
std::vector<size_t> BalancedOrder(size_t count, int run) {
  if (count < 3) return FixedOrder(count);
  auto prime = [](size_t n) {
    for (size_t d = 2; d * d <= n; ++d) {
      if (n % d == 0) return false;
    }
    return true;
  };
  size_t p = count;
  while (!prime(p)) ++p;
  const size_t r = static_cast<size_t>(run);
  const size_t step = 1 + r % (p - 1);
  const size_t start = (r / (p - 1)) % p;
  std::vector<size_t> order;
  for (size_t k = 0; k < p; ++k) {
    const size_t c = (start + k * step) % p;
    if (c < count) order.push_back(c);
  }
  return order;
}

// Top-level atoms: is the movie header before the media data?
bool MovieHeaderFirst(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint64_t offset = 0;
  bool first = false;
  for (int i = 0; i < 64; ++i) {
    unsigned char h[16];
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(h, 1, 8, f) != 8)
      break;
    uint64_t size = (uint64_t{h[0]} << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
    if (std::memcmp(h + 4, "moov", 4) == 0) {
      first = true;
      break;
    }
    if (std::memcmp(h + 4, "mdat", 4) == 0) break;
    if (size == 1) {
      if (std::fread(h + 8, 1, 8, f) != 8) break;
      size = 0;
      for (int k = 8; k < 16; ++k) size = (size << 8) | h[k];
    }
    if (size < 8) break;
    offset += size;
  }
  std::fclose(f);
  return first;
}

std::string FamilyOf(const std::string& path, uint32_t type) {
  switch (type) {
    case KVO_CONTAINER_WAV: return "WAV";
    case KVO_CONTAINER_AVI: return "AVI";
    case KVO_CONTAINER_AIFF_AU: return "AIFF/AU";
    case KVO_CONTAINER_WMA:
    case KVO_CONTAINER_ASF:
    case KVO_CONTAINER_DVR_MS: return "ASF";
    case KVO_CONTAINER_QUICKTIME:
    case KVO_CONTAINER_ISO_MEDIA:
      return MovieHeaderFirst(path) ? "MOV/MP4 moov first" : "MOV/MP4 moov last";
    case KVO_CONTAINER_REALAUDIO:
    case KVO_CONTAINER_REALMEDIA: return "RealMedia";
    case KVO_CONTAINER_MPEG_AUDIO: return "MPEG audio";
    case KVO_CONTAINER_MPEG_SYSTEM: return "MPEG system";
    case KVO_CONTAINER_MATROSKA: return "Matroska";
    case KVO_CONTAINER_OGG: return "Ogg";
    case KVO_CONTAINER_FLAC: return "FLAC";
    case KVO_CONTAINER_ELEMENTARY_AUDIO: return "elementary audio";
    case KVO_CONTAINER_FLASH: return "FLV";
    default: return "unrecognised";
  }
}

// Klarvo's container type through the public interface.
uint32_t KlarvoType(const std::string& path) {
  std::u16string wide;
  for (unsigned char c : path) wide.push_back(c);
  KvoHandle h = KVO_OpenFile(wide.c_str());
  if (!h) return 0;
  KvoFileInfo info = {};
  KVO_GetFileInfo(h, &info);
  KVO_Close(h);
  return info.containerType;
}

void Collect(const fs::path& p, std::vector<std::string>* out) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    for (auto it = fs::recursive_directory_iterator(p, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec)) out->push_back(it->path().string());
    }
  } else if (fs::is_regular_file(p, ec)) {
    out->push_back(p.string());
  }
}

std::string JsonEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 18;
  std::string json_path = "compare.json";
  bool per_file = false;
  bool fixed_order = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--json" && i + 1 < argc) {
      json_path = argv[++i];
    } else if (a == "--fixed-order") {
      fixed_order = true;
    } else if (a == "--files") {
      per_file = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: compare [--runs N] [--json FILE] [--files] [--fixed-order] PATH...\n");
      return 0;
    } else {
      Collect(a, &files);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "compare: no files (give files or directories)\n");
    return 2;
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());

  std::vector<Contender> contenders;
  bench::AddBaseContenders(&contenders);
#ifdef KLARVO_BENCH_AVFORMAT
  bench::AddAvformatContenders(&contenders);
#endif
#ifdef KLARVO_BENCH_MEDIAINFO
  bench::AddMediaInfoContenders(&contenders);
#endif
  const size_t nc = contenders.size();
  const size_t floor = 0, klarvo = 1;  // the order of AddBaseContenders

  ProcIo io;
  // The cost of sampling itself: two samples around nothing.
  IoCounts c0 = io.Sample();
  IoCounts c1 = io.Sample();
  long long cal_reads = c1.syscr - c0.syscr, cal_bytes = c1.rchar - c0.rchar;

  std::vector<FileResult> results;
  for (const std::string& path : files) {
    FileResult r;
    r.path = path;
    std::error_code ec;
    r.size = fs::file_size(path, ec);
    r.family = FamilyOf(path, KlarvoType(path));
    r.by_contender.resize(nc);
    // Warm-up and counting: one open per contender with /proc/self/io
    // sampled around it.
    for (size_t c = 0; c < nc; ++c) {
      contenders[c].open(path);
      IoCounts before = io.Sample();
      bool ok = contenders[c].open(path);
      IoCounts after = io.Sample();
      Measure& m = r.by_contender[c];
      m.ok = ok;
      if (io.ok() && before.syscr >= 0 && after.syscr >= 0) {
        m.reads = after.syscr - before.syscr - cal_reads;
        m.bytes = after.rchar - before.rchar - cal_bytes;
      }
    }
    // The heap of one open by path, the thread's block already made by the
    // warm-up opens: what every later open costs.
    r.heap_ok = bench::MeasureKlarvoHeap(path, &r.heap);
    // Timed runs, the contenders interleaved so that drift on a shared
    // machine falls on all of them alike. What one contender leaves in the
    // caches (the peers' large working sets, Klarvo's own code) falls on
    // whichever runs next, so the order changes from run to run so that
    // every contender follows every other equally often. --fixed-order
    // keeps one order in every run.
    std::vector<std::vector<double>> times(nc);
    for (int run = 0; run < runs; ++run) {
      const std::vector<size_t> order = fixed_order ? FixedOrder(nc) : BalancedOrder(nc, run);
      for (const size_t c : order) {
        if (!r.by_contender[c].ok) continue;
        auto t0 = std::chrono::steady_clock::now();
        contenders[c].open(path);
        auto t1 = std::chrono::steady_clock::now();
        times[c].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
    }
    for (size_t c = 0; c < nc; ++c) r.by_contender[c].median_us = Median(times[c]);
    results.push_back(std::move(r));
    std::fprintf(stderr, ".");
  }
  std::fprintf(stderr, "\n");

  // Per family: medians over the files of each contender's per-file
  // median, and medians of the per-file ratios.
  std::map<std::string, std::vector<const FileResult*>> grouped;
  for (const FileResult& r : results) {
    grouped[r.family].push_back(&r);
    if (r.family != "unrecognised") grouped["all media"].push_back(&r);
  }

  std::printf("%zu files, %d timed runs each; medians in microseconds per file\n", results.size(),
              runs);
  if (!io.ok()) std::printf("(/proc/self/io unavailable: no read counts)\n");
  std::FILE* json = std::fopen(json_path.c_str(), "w");
  if (json) {
    std::fprintf(json,
                 "{\n  \"runs\": %d,\n  \"order\": \"%s\",\n  \"nproc\": %ld,\n  \"contenders\": [",
                 runs, fixed_order ? "fixed" : "balanced", ::sysconf(_SC_NPROCESSORS_ONLN));
    for (size_t c = 0; c < nc; ++c)
      std::fprintf(json, "%s{\"name\":\"%s\",\"title\":\"%s\"}", c ? "," : "", contenders[c].name,
                   contenders[c].title);
    std::fprintf(json, "],\n  \"families\": {");
  }
  bool first_family = true;
  for (const auto& [family, members] : grouped) {
    std::printf("\n== %s (%zu files)\n", family.c_str(), members.size());
    std::printf("  %-40s %10s %8s %10s %8s %6s\n", "contender", "median us", "reads", "bytes",
                "x klarvo", "failed");
    if (json) {
      std::fprintf(json, "%s\n    \"%s\": {\"files\": %zu, \"contenders\": {",
                   first_family ? "" : ",", JsonEscape(family).c_str(), members.size());
    }
    first_family = false;
    double klarvo_over_floor = 0;
    for (size_t c = 0; c < nc; ++c) {
      std::vector<double> us, reads, bytes, ratio;
      size_t failed = 0;
      for (const FileResult* r : members) {
        const Measure& m = r->by_contender[c];
        if (!m.ok) {
          ++failed;
          continue;
        }
        us.push_back(m.median_us);
        if (m.reads >= 0) reads.push_back(static_cast<double>(m.reads));
        if (m.bytes >= 0) bytes.push_back(static_cast<double>(m.bytes));
        const Measure& k = r->by_contender[klarvo];
        if (k.ok && k.median_us > 0) ratio.push_back(m.median_us / k.median_us);
      }
      double mu = Median(us), mr = Median(reads), mb = Median(bytes), mx = Median(ratio);
      if (c == floor) {
        std::vector<double> kf;
        for (const FileResult* r : members) {
          const Measure& k = r->by_contender[klarvo];
          const Measure& f = r->by_contender[floor];
          if (k.ok && f.ok && f.median_us > 0) kf.push_back(k.median_us / f.median_us);
        }
        klarvo_over_floor = Median(kf);
      }
      std::printf("  %-40s %10.1f %8.0f %10.0f %8.2f %6zu\n", contenders[c].title, mu, mr, mb, mx,
                  failed);
      if (json) {
        std::fprintf(json,
                     "%s\"%s\": {\"median_us\": %.2f, \"reads\": %.0f, \"bytes\": %.0f, "
                     "\"ratio_to_klarvo\": %.3f, \"failed\": %zu}",
                     c ? ", " : "", contenders[c].name, mu, mr, mb, mx, failed);
      }
    }
    std::vector<double> peaks, kept;
    for (const FileResult* r : members) {
      if (!r->heap_ok) continue;
      peaks.push_back(static_cast<double>(r->heap.peak));
      kept.push_back(static_cast<double>(r->heap.retained));
    }
    double peak_max = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
    double kept_max = kept.empty() ? 0 : *std::max_element(kept.begin(), kept.end());
    std::printf("  klarvo / floor: %.2f\n", klarvo_over_floor);
    std::printf(
        "  klarvo heap per open: peak %.0f B median, %.0f B most; kept by the handle %.0f B "
        "median, %.0f B most\n",
        Median(peaks), peak_max, Median(kept), kept_max);
    if (json) {
      std::fprintf(json,
                   "}, \"klarvo_over_floor\": %.3f, \"heap_peak_median\": %.0f, "
                   "\"heap_peak_max\": %.0f, \"retained_median\": %.0f, \"retained_max\": %.0f}",
                   klarvo_over_floor, Median(peaks), peak_max, Median(kept), kept_max);
    }
  }
  if (json) {
    std::fprintf(json, "\n  },\n  \"files\": [");
    for (size_t i = 0; i < results.size(); ++i) {
      const FileResult& r = results[i];
      std::fprintf(json, "%s\n    {\"path\": \"%s\", \"family\": \"%s\", \"size\": %llu",
                   i ? "," : "", JsonEscape(r.path).c_str(), JsonEscape(r.family).c_str(),
                   static_cast<unsigned long long>(r.size));
      for (size_t c = 0; c < nc; ++c) {
        const Measure& m = r.by_contender[c];
        std::fprintf(json,
                     ", \"%s\": {\"ok\": %s, \"median_us\": %.2f, \"reads\": %lld, "
                     "\"bytes\": %lld}",
                     contenders[c].name, m.ok ? "true" : "false", m.median_us, m.reads, m.bytes);
      }
      std::fprintf(json, "}");
    }
    std::fprintf(json, "\n  ]\n}\n");
    std::fclose(json);
  }
  if (per_file) {
    std::printf("\nper file (median us / reads):\n");
    for (const FileResult& r : results) {
      std::printf("  %-60s %-20s", r.path.c_str(), r.family.c_str());
      for (size_t c = 0; c < nc; ++c) {
        const Measure& m = r.by_contender[c];
        if (m.ok)
          std::printf(" %s=%.1f/%lld", contenders[c].name, m.median_us, m.reads);
        else
          std::printf(" %s=-", contenders[c].name);
      }
      std::printf("\n");
    }
  }
  return 0;
}
