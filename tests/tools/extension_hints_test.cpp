// The tool's copy of the extension table (the type hint of its counted open)
// must give the type the library's own table gives, for every extension and
// whatever the case.
#include "../../tools/klarvo/extension_hints.cpp"  // the tool's table, compiled in here

#include <gtest/gtest.h>

#include <string>

#include "api/container_types.h"

namespace klarvo {
namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(ToolExtensionHintsTest, SameTypesAsTheLibrary) {
  size_t count = 0;
  const char* const* extensions = tool::KnownExtensions(&count);
  ASSERT_GT(count, 60u);
  for (size_t i = 0; i < count; ++i) {
    std::string lower = extensions[i];
    std::string upper;
    for (char c : lower) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    for (const std::string& extension : {lower, upper}) {
      int32_t subtype = 0;
      EXPECT_EQ(tool::HintFromExtension(extension),
                ContainerTypeFromExtension(Widen(extension).c_str(), &subtype))
          << extension;
    }
  }
  for (const char* unknown : {"", "txt", "mp", "mp44", "flac"}) {
    int32_t subtype = 0;
    EXPECT_EQ(tool::HintFromExtension(unknown), KVO_CONTAINER_UNKNOWN) << unknown;
    EXPECT_EQ(ContainerTypeFromExtension(Widen(unknown).c_str(), &subtype), KVO_CONTAINER_UNKNOWN);
  }
}

TEST(ToolExtensionHintsTest, ExtensionOfAPath) {
  struct Case {
    const char* path;
    bool found;
    const char* extension;
  } cases[] = {
      {"/media/clip.MP4", true, "MP4"},   {"a.b.mp3", true, "mp3"},   {"clips.v2/movie", false, ""},
      {"C:\\clips.v2\\movie", false, ""}, {"/media/name.", true, ""}, {"noextension", false, ""},
  };
  for (const Case& c : cases) {
    std::string extension = "?";
    EXPECT_EQ(tool::PathExtension(c.path, &extension), c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(extension, c.extension) << c.path;
    }
  }
}

}  // namespace
}  // namespace klarvo
