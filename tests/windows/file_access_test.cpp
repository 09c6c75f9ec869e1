// File access where Windows differs: names outside the ANSI code page,
// sizes and positions whose low 32 bits are all ones (the value the Win32
// calls also return for failure), and, on Windows, the share mode, the
// refusal of pipes and devices and the ANSI conversion under code page 1252.
// The first two run on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/file_source.h"
#include "klarvo/klarvo.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/text.h"
#endif

namespace klarvo {
namespace {

using test::ByteWriter;
using test::TempFile;

// A PCM WAVE file: 2 channels, 44.1 kHz, 16 bits, one second of silence.
std::vector<uint8_t> StereoWave() {
  ByteWriter w;
  w.Text("RIFF").U32LE(0).Text("WAVE");
  w.ChunkLE("fmt ", [](ByteWriter& c) {
    c.U16LE(1).U16LE(2).U32LE(44100).U32LE(176400).U16LE(4).U16LE(16);
  });
  w.ChunkLE("data", [](ByteWriter& c) { c.Zeros(176400); });
  w.PatchU32LE(4, static_cast<uint32_t>(w.Size() - 8));
  return w.Take();
}

TEST(UnicodeNameTest, NamesOutsideTheAnsiCodePageOpen) {
  const char* names[] = {
      "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",          // Greek
      "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0",  // Cyrillic
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",              // CJK
      "\xF0\x9F\x8E\xB5 caf\xC3\xA9",                      // beyond the BMP: a surrogate pair
  };
  std::vector<uint8_t> wave = StereoWave();
  for (const char* name : names) {
    TempFile file(std::string(name) + ".wav", wave);
    std::u16string path = file.path16();
#if defined(_WIN32)
    std::u16string leaf = test::ToUtf16(name);
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS,
                        reinterpret_cast<const wchar_t*>(leaf.c_str()), -1, nullptr, 0, nullptr,
                        &lossy);
    EXPECT_TRUE(lossy) << name << " has an ANSI spelling";
#endif
    KvoHandle handle = KVO_OpenFile(path.c_str());
    ASSERT_NE(handle, nullptr) << name;
    KvoFileInfo info{};
    ASSERT_EQ(KVO_GetFileInfo(handle, &info), KVO_S_OK);
    EXPECT_EQ(info.containerType, 1u) << name;
    EXPECT_EQ(info.audioFormat.channels, 2u) << name;
    int32_t type = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(KVO_GetProperty(handle, KVO_PROP_AUDIO_BITRATE, &type, &data, &size), KVO_S_OK);
    EXPECT_EQ(*static_cast<const uint32_t*>(data), 1411200u) << name;
    KVO_Close(handle);
  }
}

TEST(FileSourceEdgeTest, PositionsAndSizesWithTheLowHalfAllOnes) {
  TempFile small("low-ones.bin", {1, 2, 3, 4, 5});
  TempFile large("low-ones-8GiB.bin", {});
  // Declared after the files: Windows keeps an open file from being removed.
  FileSource source;
  ASSERT_TRUE(source.Open(small.path16().c_str()));
  uint8_t out[2];
  uint32_t got = 9;
  // 0xFFFFFFFF is a valid position past the end, not a failure.
  EXPECT_TRUE(source.Seek(0xFFFFFFFF, kSeekBegin));
  EXPECT_FALSE(source.Read(out, 1, &got));
  EXPECT_EQ(got, 0u);
  // A target before the start fails and the position stays where it was.
  ASSERT_TRUE(source.Seek(2, kSeekBegin));
  EXPECT_FALSE(source.Seek(-3, kSeekCurrent));
  ASSERT_TRUE(source.Read(out, 1, &got));
  EXPECT_EQ(out[0], 3);
  source.Close();

  const uint64_t size = 0x1FFFFFFFFull;
  if (!large.Resize(size)) GTEST_SKIP() << "file system refuses a sparse 8 GiB file";
  ASSERT_TRUE(source.Open(large.path16().c_str()));
  EXPECT_EQ(source.GetSize(), size);
  ASSERT_TRUE(source.Seek(-1, kSeekEnd));
  EXPECT_TRUE(source.Read(out, 2, &got));
  EXPECT_EQ(got, 1u);
}

#if defined(_WIN32)

HANDLE OpenForTest(const std::u16string& path, DWORD access, DWORD share) {
  return CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access, share, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

TEST(Win32FileTest, OthersMayReadButNotWriteWhileOpen) {
  TempFile file("shared.bin", {1, 2, 3});
  FileSource source;
  ASSERT_TRUE(source.Open(file.path16().c_str()));
  HANDLE reader = OpenForTest(file.path16(), GENERIC_READ, FILE_SHARE_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  HANDLE writer = OpenForTest(file.path16(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  DWORD error = GetLastError();
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  source.Close();
  // Closed, the file is free again.
  writer = OpenForTest(file.path16(), GENERIC_WRITE, 0);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST(Win32FileTest, PipesAndDevicesAreRefused) {
  std::u16string pipe =
      test::ToUtf16("\\\\.\\pipe\\klarvo-test-" + std::to_string(GetCurrentProcessId()));
  HANDLE server =
      CreateNamedPipeW(reinterpret_cast<const wchar_t*>(pipe.c_str()), PIPE_ACCESS_OUTBOUND,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // A read from the pipe would wait for its server, which never writes.
  for (const std::u16string& path : {pipe, std::u16string(u"NUL")}) {
    FileSource source;
    EXPECT_FALSE(source.Open(path.c_str())) << test::ToUtf8(path);
    EXPECT_EQ(KVO_OpenFile(path.c_str()), nullptr) << test::ToUtf8(path);
  }
  CloseHandle(server);
}

TEST(Win32TextTest, AnsiCodePage1252GivesTheSameTextAsOtherSystems) {
  ASSERT_EQ(GetACP(), 1252u) << "run under a locale whose ANSI code page is 1252 (en_US)";
  // Windows-1252 differs from Latin-1 in 0x80 to 0x9F only; the five bytes it
  // leaves undefined become the control characters of the same value.
  const char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  std::string all;
  std::u16string expected;
  for (int b = 1; b < 256; ++b) {
    char16_t unit = (b >= 0x80 && b <= 0x9F) ? high[b - 0x80] : static_cast<char16_t>(b);
    EXPECT_EQ(platform::AnsiCharToUtf16(static_cast<uint8_t>(b)), unit) << b;
    all.push_back(static_cast<char>(b));
    expected.push_back(unit);
  }
  EXPECT_EQ(platform::AnsiToUtf16(all.data(), all.size()), expected);
  std::vector<char16_t> out(300, u'?');
  EXPECT_EQ(platform::AnsiToUtf16(all.data(), all.size(), out.data(), out.size()), 255u);
  EXPECT_EQ(std::u16string(out.data()), expected);
}

#endif

}  // namespace
}  // namespace klarvo
