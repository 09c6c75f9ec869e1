// Many threads opening, querying and closing at once, and several threads
// querying one shared handle: the registry's lock is the only shared state,
// so this must be clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "klarvo/klarvo.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

constexpr int kThreads = 8;
constexpr int kIterationsPerThread = 400;

std::vector<std::u16string> SamplePaths() {
  namespace fs = std::filesystem;
  std::vector<std::u16string> paths;
  std::error_code error;
  for (fs::directory_iterator it(fs::u8path(std::string(KLARVO_SOURCE_DIR) + "/samples"), error),
       end;
       !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().u8string();
    if (name[0] == '.' || name.size() < 3 || name.substr(name.size() - 3) == ".md") continue;
    paths.push_back(test::ToUtf16(it->path().u8string()));
  }
  return paths;
}

void QueryAll(KvoHandle handle, uint64_t* checksum) {
  KvoFileInfo info{};
  ASSERT_EQ(KVO_GetFileInfo(handle, &info), KVO_S_OK);
  *checksum += info.containerType;
  for (int32_t id = 1; id <= 200; ++id) {
    int32_t type;
    const void* data;
    uint32_t size;
    if (KVO_GetProperty(handle, id, &type, &data, &size) == KVO_S_OK) *checksum += size;
  }
}

TEST(ThreadStressTest, ParallelOpensQueriesAndCloses) {
  std::vector<std::u16string> paths = SamplePaths();
  if (paths.empty()) GTEST_SKIP() << "no samples";
  // Every file opens the same way on every thread as it does alone.
  std::vector<uint64_t> expected(paths.size(), 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    KvoHandle handle = KVO_OpenFile(paths[i].c_str());
    if (handle != nullptr) {
      QueryAll(handle, &expected[i]);
      KVO_Close(handle);
    }
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIterationsPerThread; ++i) {
        size_t which = static_cast<size_t>(t + i) % paths.size();
        KvoHandle handle = KVO_OpenFile(paths[which].c_str());
        uint64_t sum = 0;
        if (handle != nullptr) {
          QueryAll(handle, &sum);
          KVO_Close(handle);
        }
        if (sum != expected[which]) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // A closed handle is refused, never used. Checked with the other threads
  // gone: while they run, one of them may be handed the same address for a
  // handle of its own.
  for (const std::u16string& path : paths) {
    KvoHandle handle = KVO_OpenFile(path.c_str());
    if (handle == nullptr) continue;
    KVO_Close(handle);
    KvoFileInfo info{};
    EXPECT_EQ(KVO_GetFileInfo(handle, &info), KVO_E_FAIL);
  }
}

TEST(ThreadStressTest, SharedHandleQueriedFromManyThreads) {
  std::vector<std::u16string> paths = SamplePaths();
  KvoHandle shared = nullptr;
  for (const auto& path : paths) {
    if ((shared = KVO_OpenFile(path.c_str())) != nullptr) break;
  }
  if (shared == nullptr) GTEST_SKIP() << "no sample opens";
  uint64_t expected = 0;
  QueryAll(shared, &expected);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIterationsPerThread * 4; ++i) {
        uint64_t sum = 0;
        QueryAll(shared, &sum);
        if (sum != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  KVO_Close(shared);
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace klarvo
