#include "extension_hints.h"

#include <klarvo/klarvo.h>

namespace klarvo::tool {
namespace {

struct ExtensionHint {
  const char* extension;  // lower case
  int32_t type;
};

// Same rows and order as the library's table; the sub-types it also gives
// are not part of the open hint.
constexpr ExtensionHint kExtensionHints[] = {
    {"mp4", KVO_CONTAINER_ISO_MEDIA},
    {"3gp", KVO_CONTAINER_ISO_MEDIA},
    {"m4v", KVO_CONTAINER_ISO_MEDIA},
    {"m4a", KVO_CONTAINER_ISO_MEDIA},
    {"3g2", KVO_CONTAINER_ISO_MEDIA},
    {"264", KVO_CONTAINER_ISO_MEDIA},
    {"jsv", KVO_CONTAINER_ISO_MEDIA},
    {"26l", KVO_CONTAINER_ISO_MEDIA},
    {"h264", KVO_CONTAINER_ISO_MEDIA},
    {"avc", KVO_CONTAINER_ISO_MEDIA},
    {"jvt", KVO_CONTAINER_ISO_MEDIA},
    {"aac", KVO_CONTAINER_ELEMENTARY_AUDIO},
    {"amr", KVO_CONTAINER_ELEMENTARY_AUDIO},
    {"qcp", KVO_CONTAINER_ELEMENTARY_AUDIO},
    {"avi", KVO_CONTAINER_AVI},
    {"av", KVO_CONTAINER_AVI},
    {"divx", KVO_CONTAINER_AVI},
    {"mpg", KVO_CONTAINER_MPEG_SYSTEM},
    {"mpeg", KVO_CONTAINER_MPEG_SYSTEM},
    {"dat", KVO_CONTAINER_MPEG_SYSTEM},
    {"vob", KVO_CONTAINER_MPEG_SYSTEM},
    {"m1v", KVO_CONTAINER_MPEG_SYSTEM},
    {"m2v", KVO_CONTAINER_MPEG_SYSTEM},
    {"m2p", KVO_CONTAINER_MPEG_SYSTEM},
    {"mp2", KVO_CONTAINER_MPEG_SYSTEM},  // a program stream, not MPEG audio
    {"mpa", KVO_CONTAINER_MPEG_SYSTEM},
    {"mpe", KVO_CONTAINER_MPEG_SYSTEM},
    {"mpv", KVO_CONTAINER_MPEG_SYSTEM},
    {"trp", KVO_CONTAINER_MPEG_SYSTEM},
    {"ts", KVO_CONTAINER_MPEG_SYSTEM},
    {"m2ts", KVO_CONTAINER_MPEG_SYSTEM},
    {"tp", KVO_CONTAINER_MPEG_SYSTEM},
    {"wmv", KVO_CONTAINER_ASF},
    {"asf", KVO_CONTAINER_ASF},  // video ASF, not WMA
    {"asx", KVO_CONTAINER_ASF},
    {"gif", KVO_CONTAINER_GIF},
    {"mov", KVO_CONTAINER_QUICKTIME},
    {"qt", KVO_CONTAINER_QUICKTIME},
    {"aif", KVO_CONTAINER_AIFF_AU},
    {"aiff", KVO_CONTAINER_AIFF_AU},
    {"aifc", KVO_CONTAINER_AIFF_AU},
    {"au", KVO_CONTAINER_AIFF_AU},
    {"mp3", KVO_CONTAINER_MPEG_AUDIO},
    {"mp1", KVO_CONTAINER_MPEG_AUDIO},
    {"wav", KVO_CONTAINER_WAV},
    {"wma", KVO_CONTAINER_WMA},
    {"dvr-ms", KVO_CONTAINER_DVR_MS},
    {"ra", KVO_CONTAINER_REALAUDIO},
    {"rma", KVO_CONTAINER_REALAUDIO},
    {"rm", KVO_CONTAINER_REALMEDIA},
    {"ram", KVO_CONTAINER_REALMEDIA},
    {"rmf", KVO_CONTAINER_REALMEDIA},
    {"rmvb", KVO_CONTAINER_REALMEDIA},
    {"sami", KVO_CONTAINER_SAMI},
    {"smi", KVO_CONTAINER_SAMI},
    {"vc1", KVO_CONTAINER_VC1},
    {"rcv", KVO_CONTAINER_VC1},
    {"swf", KVO_CONTAINER_FLASH},
    {"flv", KVO_CONTAINER_FLASH},
    {"ogg", KVO_CONTAINER_OGG},
    {"ogs", KVO_CONTAINER_OGG},
    {"ogm", KVO_CONTAINER_OGM},
    {"mkv", KVO_CONTAINER_MATROSKA},
    {"mks", KVO_CONTAINER_MATROSKA},
};

constexpr size_t kExtensionCount = sizeof kExtensionHints / sizeof kExtensionHints[0];

bool EqualsIgnoringAsciiCase(const std::string& text, const char* lower) {
  size_t i = 0;
  for (; i < text.size() && lower[i] != 0; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return i == text.size() && lower[i] == 0;
}

}  // namespace

bool PathExtension(const std::string& path, std::string* extension) {
  size_t component = path.find_last_of("/\\");
  component = component == std::string::npos ? 0 : component + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < component) return false;
  *extension = path.substr(dot + 1);
  return true;
}

int32_t HintFromExtension(const std::string& extension) {
  for (const ExtensionHint& entry : kExtensionHints) {
    if (EqualsIgnoringAsciiCase(extension, entry.extension)) return entry.type;
  }
  return KVO_CONTAINER_UNKNOWN;
}

const char* const* KnownExtensions(size_t* count) {
  static const auto* names = [] {
    static const char* table[kExtensionCount];
    for (size_t i = 0; i < kExtensionCount; ++i) table[i] = kExtensionHints[i].extension;
    return table;
  }();
  *count = kExtensionCount;
  return names;
}

}  // namespace klarvo::tool
