// Real files from other projects' test suites, many of them damaged on
// purpose (they once crashed, hung or ballooned those projects): each must
// open or fail cleanly within the fixed bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "klarvo/klarvo.h"
#include "support/bounded_open.h"
#include "support/test_sources.h"

namespace klarvo {
namespace {

std::vector<std::string> FilesUnder(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(fs::u8path(dir), fs::directory_options::follow_directory_symlink, error),
       end;
       !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && it->path().filename() != "README.md") {
      files.push_back(it->path().u8string());
    }
  }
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
