// Text conversions the library needs from its platform: UTF-16 paths to the
// system's narrow form, and single-byte text found in files (the "ANSI code
// page": the system's own on Windows, Windows-1252 elsewhere) to UTF-16.
#ifndef KLARVO_PLATFORM_TEXT_H
#define KLARVO_PLATFORM_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace klarvo::platform {

// Converts NUL-terminated UTF-16 to UTF-8; false for an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* text, std::string* out);
// The same into out, which has room for capacity bytes, NUL-terminated, with
// the bytes before the NUL in *length; false also when it does not fit.
bool Utf16ToUtf8(const char16_t* text, char* out, size_t capacity, size_t* length);

// The UTF-16 code unit of one byte of ANSI text.
char16_t AnsiCharToUtf16(uint8_t byte);

// Converts ANSI text of at most length bytes, ending early at a NUL byte,
// into out, which has room for capacity units. At most capacity - 1 units
// are written, always followed by a NUL (nothing when capacity is 0).
// Returns the number of units written, without the NUL.
size_t AnsiToUtf16(const char* text, size_t length, char16_t* out, size_t capacity);

// The same conversion into a string.
std::u16string AnsiToUtf16(const char* text, size_t length);

// Converts UTF-8 text of at most length bytes, ending early at a NUL byte. A
// byte that does not begin a well-formed sequence (a stray continuation byte,
// an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut
// by the end) becomes one U+FFFD replacement character.
std::u16string Utf8ToUtf16(const uint8_t* text, size_t length);

}  // namespace klarvo::platform

#endif
