// libmediainfo through its C interface: a new object, MediaInfo_Open, the
// full text report of MediaInfo_Inform, close and delete.
#include <stddef.h>
#include <wchar.h>

#include <cstdint>
#include <cwchar>
#include <string>

// After the C headers: it uses size_t and wchar_t without including them.
// clang-format off
#include <MediaInfoDLL/MediaInfoDLL_Static.h>
// clang-format on

#include "contenders.h"

namespace bench {
namespace {

volatile uint64_t sink;

bool Open(const std::string& path) {
  std::wstring wide(path.begin(), path.end());  // corpus paths are ASCII
  void* handle = MediaInfo_New();
  if (handle == nullptr) return false;
  bool ok = MediaInfo_Open(handle, wide.c_str()) != 0;
  if (ok) {
    const wchar_t* report = MediaInfo_Inform(handle, 0);
    sink = report != nullptr ? std::wcslen(report) : 0;
  }
  MediaInfo_Close(handle);
  MediaInfo_Delete(handle);
  return ok;
}

}  // namespace

void AddMediaInfoContenders(std::vector<Contender>* out) {
  out->push_back({"mediainfo", "MediaInfo_Open+Inform", Open});
}

}  // namespace bench
