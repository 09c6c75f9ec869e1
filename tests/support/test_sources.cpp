#include "support/test_sources.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace klarvo::test {
namespace {

const PropertyValue* Find(const PropertyStore& p, PropertyId id, PropertyType type) {
  const PropertyValue* v = p.Lookup(id);
  return (v != nullptr && v->type == type) ? v : nullptr;
}

}  // namespace

std::optional<uint32_t> GetU32(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kUInt32);
  return v ? std::optional<uint32_t>(v->payload.u32) : std::nullopt;
}
std::optional<int32_t> GetI32(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kInt32);
  return v ? std::optional<int32_t>(v->payload.i32) : std::nullopt;
}
std::optional<uint16_t> GetU16(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kUInt16);
  return v ? std::optional<uint16_t>(v->payload.u16) : std::nullopt;
}
std::optional<int64_t> GetI64(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kInt64);
  return v ? std::optional<int64_t>(v->payload.i64) : std::nullopt;
}
std::optional<double> GetDouble(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kDouble);
  return v ? std::optional<double>(v->payload.f64) : std::nullopt;
}
std::optional<std::u16string> GetString(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kString);
  return v ? std::optional<std::u16string>(std::u16string(v->Text(), v->length)) : std::nullopt;
}
std::optional<WaveFormat> GetAudioFormat(const PropertyStore& p, PropertyId id) {
  auto* v = Find(p, id, PropertyType::kBlob);
  if (!v || v->length != kWaveFormatSize) return std::nullopt;
  return DecodeWaveFormat(v->Block(), v->length);
}

std::u16string ToUtf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    for (int k = 1; k < n && i + k < utf8.size(); ++k) {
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

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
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

#if defined(_WIN32)
// The name goes to the system as UTF-16, so names outside the ANSI code page
// work too.
TempFile::TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string file = "klarvo-test-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  std::error_code error;
  std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  path_ = (dir / std::filesystem::u8path(file)).u8string();
  std::ofstream out(std::filesystem::u8path(path_), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
  std::error_code error;
  std::filesystem::remove(std::filesystem::u8path(path_), error);
}

bool TempFile::Resize(uint64_t size) const {
  std::u16string wide = path16();
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  bool sized = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  CloseHandle(handle);
  return sized;
}
#else
TempFile::TempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir ? dir : "/tmp";
  path_ = base + "/klarvo-test-" + std::to_string(::getpid()) + "-" + name;
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

bool TempFile::Resize(uint64_t size) const {
  return ::truncate(path_.c_str(), static_cast<off_t>(size)) == 0;
}
#endif

std::u16string TempFile::path16() const { return ToUtf16(path_); }

std::string TestDataPath(const std::string& name) {
  return std::string(KLARVO_SOURCE_DIR) + "/tests/data/" + name;
}

std::string SamplePath(const std::string& name) {
  return std::string(KLARVO_SOURCE_DIR) + "/samples/" + name;
}

}  // namespace klarvo::test
