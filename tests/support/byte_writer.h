// Builds test fixtures in code: integers of both byte orders, four-character
// codes, GUIDs, text, and nested chunks or atoms whose sizes are patched in
// when they end (or written wrong on purpose).
#ifndef KLARVO_TESTS_SUPPORT_BYTE_WRITER_H
#define KLARVO_TESTS_SUPPORT_BYTE_WRITER_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/guid.h"

namespace klarvo::test {

class ByteWriter {
 public:
  using Body = std::function<void(ByteWriter&)>;

  ByteWriter& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& U16LE(uint16_t v) { return PutLE(v, 2); }
  ByteWriter& U32LE(uint32_t v) { return PutLE(v, 4); }
  ByteWriter& U64LE(uint64_t v) { return PutLE(v, 8); }
  ByteWriter& U16BE(uint16_t v) { return PutBE(v, 2); }
  ByteWriter& U24BE(uint32_t v) { return PutBE(v, 3); }
  ByteWriter& U32BE(uint32_t v) { return PutBE(v, 4); }
  ByteWriter& U64BE(uint64_t v) { return PutBE(v, 8); }
  ByteWriter& Zeros(size_t n) { return Fill(0, n); }
  ByteWriter& Fill(uint8_t v, size_t n) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  ByteWriter& Bytes(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  ByteWriter& Bytes(const std::vector<uint8_t>& data) { return Bytes(data.data(), data.size()); }
  // The characters of text without a terminator (four-character codes too).
  ByteWriter& Text(const std::string& text) { return Bytes(text.data(), text.size()); }
  ByteWriter& Fourcc(const char* code) { return Bytes(code, 4); }
  // Code units of text, little- or big-endian, without a terminator.
  ByteWriter& Utf16LE(const std::u16string& text) {
    for (char16_t c : text) U16LE(c);
    return *this;
  }
  ByteWriter& Utf16BE(const std::u16string& text) {
    for (char16_t c : text) U16BE(c);
    return *this;
  }
  // A GUID in its stored order: the three integer fields little-endian.
  ByteWriter& GuidLE(const Guid& g) {
    U32LE(g.data1).U16LE(g.data2).U16LE(g.data3);
    return Bytes(g.data4, 8);
  }

  // Chunks: identifier, then a size field that counts the body only (RIFF,
  // AIFF, IFF). The size is patched in after body ran; a chunk with an odd
  // body gets no pad byte unless pad is true.
  ByteWriter& ChunkLE(const char* id, const Body& body, bool pad = false) {
    return Chunk(id, body, false, pad);
  }
  ByteWriter& ChunkBE(const char* id, const Body& body, bool pad = false) {
    return Chunk(id, body, true, pad);
  }
  // Atoms and boxes: a 32-bit big-endian size that counts the header too,
  // then the type.
  ByteWriter& Atom(const char* type, const Body& body) {
    size_t start = bytes_.size();
    U32BE(0).Fourcc(type);
    body(*this);
    PatchU32BE(start, static_cast<uint32_t>(bytes_.size() - start));
    return *this;
  }
  // An object whose 64-bit little-endian size follows a GUID and counts the
  // whole object (ASF).
  ByteWriter& ObjectLE(const Guid& id, const Body& body) {
    size_t start = bytes_.size();
    GuidLE(id).U64LE(0);
    body(*this);
    PatchU64LE(start + 16, bytes_.size() - start);
    return *this;
  }

  // Size fields patched later: Mark() remembers where the field is.
  size_t Mark() const { return bytes_.size(); }
  void PatchU8(size_t at, uint8_t v) { bytes_.at(at) = v; }
  void PatchU16LE(size_t at, uint16_t v) { Patch(at, v, 2, false); }
  void PatchU32LE(size_t at, uint32_t v) { Patch(at, v, 4, false); }
  void PatchU64LE(size_t at, uint64_t v) { Patch(at, v, 8, false); }
  void PatchU16BE(size_t at, uint16_t v) { Patch(at, v, 2, true); }
  void PatchU32BE(size_t at, uint32_t v) { Patch(at, v, 4, true); }
  void PatchU64BE(size_t at, uint64_t v) { Patch(at, v, 8, true); }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  ByteWriter& PutLE(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteWriter& PutBE(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  void Patch(size_t at, uint64_t v, int n, bool big) {
    for (int i = 0; i < n; ++i) {
      int shift = big ? 8 * (n - 1 - i) : 8 * i;
      bytes_.at(at + i) = static_cast<uint8_t>(v >> shift);
    }
  }
  ByteWriter& Chunk(const char* id, const Body& body, bool big, bool pad) {
    Fourcc(id);
    size_t field = bytes_.size();
    U32LE(0);
    body(*this);
    auto size = static_cast<uint32_t>(bytes_.size() - field - 4);
    if (big) {
      PatchU32BE(field, size);
    } else {
      PatchU32LE(field, size);
    }
    if (pad && (size & 1)) U8(0);
    return *this;
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace klarvo::test

#endif
