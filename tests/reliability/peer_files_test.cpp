// Real files from other projects' test suites, many of them damaged on
// purpose (they once crashed, hung or ballooned those projects): each must
// open or fail cleanly within the fixed bounds.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "klarvo/klarvo.h"
#include "support/bounded_open.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return files;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      auto inner = FilesUnder(path);
      files.insert(files.end(), inner.begin(), inner.end());
    } else if (S_ISREG(info.st_mode) && name != "README.md") {
      files.push_back(path);
    }
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

TEST(PeerFilesTest, EveryFileOpensOrFailsWithinBounds) {
  std::string root = std::string(KLARVO_SHARED_DIR) + "/peer-files";
  std::vector<std::string> files = FilesUnder(root);
  if (files.empty()) GTEST_SKIP() << "no peer files at " << root;
  int opened = 0;
  for (const std::string& path : files) {
    std::u16string wide = test::ToUtf16(path);
    test::OpenCost cost = test::MeasureInChild(
        [&] {
          KvoHandle handle = KVO_OpenFile(wide.c_str());
          if (handle == nullptr) return 1;
          KvoFileInfo info;
          KVO_GetFileInfo(handle, &info);
          for (int32_t id = 1; id <= 200; ++id) {
            int32_t type;
            const void* data;
            uint32_t size;
            KVO_GetProperty(handle, id, &type, &data, &size);
          }
          KVO_Close(handle);
          return 0;
        },
        test::kOpenTimeLimitSeconds);
    EXPECT_TRUE(cost.finished) << path << ": signal " << cost.signal << ", " << cost.seconds
                               << " s";
    EXPECT_LT(cost.peak_rise_kib, test::kOpenMemoryLimitKib) << path;
    if (cost.finished && cost.exit_code == 0) ++opened;
  }
  RecordProperty("opened", opened);
  RecordProperty("files", static_cast<int>(files.size()));
}

}  // namespace
}  // namespace klarvo
