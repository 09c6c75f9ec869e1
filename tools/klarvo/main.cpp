// klarvo FILE...: prints every property of each file. --json prints the same
// as one JSON document. Files that are not recognised are reported on
// stderr, and the exit status is then 1.
#include <klarvo/klarvo.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct PropertyName {
  int32_t id;
  const char* name;
};

constexpr PropertyName kPropertyNames[] = {
    {KVO_PROP_CONTAINER_TYPE, "container_type"},
    {KVO_PROP_CONTAINER_SUBTYPE, "container_subtype"},
    {KVO_PROP_PICTURE_WIDTH, "picture_width"},
    {KVO_PROP_PICTURE_HEIGHT, "picture_height"},
    {KVO_PROP_BITS_PER_PIXEL, "bits_per_pixel"},
    {KVO_PROP_FRAME_COUNT, "frame_count"},
    {KVO_PROP_VIDEO_DURATION, "video_duration_ms"},
    {KVO_PROP_AUDIO_DURATION, "audio_duration_ms"},
    {KVO_PROP_FRAME_RATE, "frame_rate"},
    {KVO_PROP_AUDIO_FORMAT, "audio_format"},
    {KVO_PROP_HAS_AUDIO, "has_audio"},
    {KVO_PROP_VIDEO_CODEC_NAME, "video_codec"},
    {KVO_PROP_AUDIO_CODEC_NAME, "audio_codec"},
    {KVO_PROP_ASPECT_RATIO, "aspect_ratio"},
    {KVO_PROP_SEEKABLE, "seekable"},
    {KVO_PROP_VIDEO_BITRATE, "video_bitrate"},
    {KVO_PROP_AUDIO_BITRATE, "audio_bitrate"},
    {KVO_PROP_HAS_VIDEO, "has_video"},
    {KVO_PROP_VIDEO_HANDLER_NAME, "video_handler"},
    {KVO_PROP_SOUND_HANDLER_NAME, "sound_handler"},
    {KVO_PROP_DURATION, "duration_ms"},
    {KVO_PROP_TITLE, "title"},
    {KVO_PROP_AUTHOR, "author"},
    {KVO_PROP_GENRE, "genre"},
    {KVO_PROP_ALBUM, "album"},
    {KVO_PROP_MPEG4_VISUAL_PROFILE, "mpeg4_visual_profile"},
};

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      n = 4;
    } else {
      cp = 0xFFFD;
      n = 1;
    }
    for (size_t k = 1; k < n; ++k) {
      if (i + k >= utf8.size()) {
        cp = 0xFFFD;
        n = k;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* text, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A property's value as text: JSON when json is set, plain otherwise.
std::string FormatValue(int32_t type, const void* data, uint32_t size, bool json) {
  char buffer[64];
  switch (type) {
    case KVO_TYPE_INT32: {
      int32_t v;
      std::memcpy(&v, data, 4);
      std::snprintf(buffer, sizeof buffer, "%" PRId32, v);
      return buffer;
    }
    case KVO_TYPE_UINT16: {
      uint16_t v;
      std::memcpy(&v, data, 2);
      std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(v));
      return buffer;
    }
    case KVO_TYPE_UINT32: {
      uint32_t v;
      std::memcpy(&v, data, 4);
      std::snprintf(buffer, sizeof buffer, "%" PRIu32, v);
      return buffer;
    }
    case KVO_TYPE_DOUBLE: {
      double v;
      std::memcpy(&v, data, 8);
      std::snprintf(buffer, sizeof buffer, "%.6g", v);
      return buffer;
    }
    case KVO_TYPE_INT64: {
      int64_t v;
      std::memcpy(&v, data, 8);
      std::snprintf(buffer, sizeof buffer, "%" PRId64, v);
      return buffer;
    }
    case KVO_TYPE_STRING: {
      std::string text = Utf16ToUtf8(static_cast<const char16_t*>(data), size);
      return json ? JsonString(text) : text;
    }
    case KVO_TYPE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(data);
      if (size >= 18) {
        std::snprintf(buffer, sizeof buffer,
                      json ? "{\"format_tag\":%u,\"channels\":%u,\"sample_rate\":%" PRIu32
                             ",\"bytes_per_second\":%" PRIu32
                             ",\"block_align\":%u,"
                             "\"bits_per_sample\":%u}"
                           : "tag %u, %u ch, %" PRIu32 " Hz, %" PRIu32 " B/s, align %u, %u bits",
                      Le16(p), Le16(p + 2), Le32(p + 4), Le32(p + 8), Le16(p + 12), Le16(p + 14));
        return buffer;
      }
      std::snprintf(buffer, sizeof buffer, json ? "\"%u bytes\"" : "%u bytes", size);
      return buffer;
    }
    default: return json ? "null" : "?";
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf("usage: klarvo [--json] FILE...\n");
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::fprintf(stderr, "klarvo: unknown option '%s'\n", arg.c_str());
      return 2;
    } else if (arg != "--") {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: klarvo [--json] FILE...\n");
    return 2;
  }
  int status = 0;
  if (json) std::printf("[");
  bool first_file = true;
  for (const std::string& path : paths) {
    std::u16string wide = Utf8ToUtf16(path);
    KvoHandle handle = KVO_OpenFile(wide.c_str());
    if (json) {
      std::printf("%s\n  {\"path\":%s", first_file ? "" : ",", JsonString(path).c_str());
      first_file = false;
    }
    if (handle == nullptr) {
      std::fprintf(stderr, "klarvo: %s: not a recognised media file\n", path.c_str());
      if (json) std::printf(",\"error\":\"not recognised\"}");
      status = 1;
      continue;
    }
    if (!json) std::printf("%s\n", path.c_str());
    for (const PropertyName& property : kPropertyNames) {
      int32_t type = 0;
      const void* data = nullptr;
      uint32_t size = 0;
      if (KVO_GetProperty(handle, property.id, &type, &data, &size) != KVO_S_OK) continue;
      std::string value = FormatValue(type, data, size, json);
      if (json) {
        std::printf(",%s:%s", JsonString(property.name).c_str(), value.c_str());
      } else {
        std::printf("  %3d %-22s %s\n", property.id, property.name, value.c_str());
      }
    }
    if (json) std::printf("}");
    KVO_Close(handle);
  }
  if (json) std::printf("\n]\n");
  return status;
}
