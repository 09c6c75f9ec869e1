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

namespace klarvo {
namespace {

// Values the peer projects' own tests assert for some of their files.
TEST(PeerFilesTest, ValuesAgreeWithThePeerProjects) {
  struct Case {
    const char* file;
    uint32_t type;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;          // 0: not compared
    uint16_t tag;           // 0xFFFF: not compared
    const char16_t* title;  // null: not compared
  } cases[] = {
      {"taglib/empty.wav", 1, 2, 1000, 16, 1, nullptr},
      {"taglib/alaw.wav", 1, 2, 8000, 8, 6, nullptr},
      {"taglib/float64.wav", 1, 2, 44100, 64, 3, nullptr},
      {"taglib/empty.aiff", 6, 1, 44100, 16, 0xFFFF, nullptr},
      {"taglib/alaw.aifc", 6, 1, 44100, 0, 0xFFFF, nullptr},
      {"taglib/silence-1.wma", 3, 2, 48000, 0, 0xFFFF, u"test"},
      {"taglib/lossless.wma", 3, 2, 44100, 0, 0xFFFF, nullptr},
      {"taglib/real_example.wma", 3, 0, 0, 0, 0xFFFF, u"Wake Up, Get Up, Get Out There"},
      {"taglib/bladeenc.mp3", 2, 1, 44100, 0, 0xFFFF, nullptr},
      {"mutagen/silence-44-s.mp3", 2, 2, 44100, 0, 0xFFFF, u"Silence"},
      {"mutagen/11k-1ch-2s-silence.aif", 6, 1, 11025, 16, 0xFFFF, nullptr},
      {"mutagen/48k-2ch-s16-silence.aif", 6, 2, 48000, 16, 0xFFFF, nullptr},
      {"mutagen/8k-4ch-1s-silence.aif", 6, 4, 8000, 16, 0xFFFF, nullptr},
      {"mutagen/silence-2s-PCM-44100-16-ID3v23.wav", 1, 2, 44100, 16, 0xFFFF, nullptr},
  };
  std::string root = std::string(KLARVO_SHARED_DIR) + "/peer-files/";
  if (FilesUnder(root).empty()) GTEST_SKIP() << "no peer files at " << root;
  for (const Case& c : cases) {
    std::u16string path = test::ToUtf16(root + c.file);
    KvoHandle handle = KVO_OpenFile(path.c_str());
    ASSERT_NE(handle, nullptr) << c.file;
    KvoFileInfo info{};
    KVO_GetFileInfo(handle, &info);
    EXPECT_EQ(info.containerType, c.type) << c.file;
    if (c.channels != 0) {
      EXPECT_EQ(info.audioFormat.channels, c.channels) << c.file;
    }
    if (c.rate != 0) {
      EXPECT_EQ(info.audioFormat.samplesPerSec, c.rate) << c.file;
    }
    if (c.bits != 0) {
      EXPECT_EQ(info.audioFormat.bitsPerSample, c.bits) << c.file;
    }
    if (c.tag != 0xFFFF) {
      EXPECT_EQ(info.audioFormat.formatTag, c.tag) << c.file;
    }
    if (c.title != nullptr) {
      int32_t type = 0;
      const void* data = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(KVO_GetProperty(handle, KVO_PROP_TITLE, &type, &data, &size), KVO_S_OK) << c.file;
      EXPECT_EQ(std::u16string(static_cast<const char16_t*>(data), size), c.title) << c.file;
    }
    KVO_Close(handle);
  }
}

}  // namespace
}  // namespace klarvo
