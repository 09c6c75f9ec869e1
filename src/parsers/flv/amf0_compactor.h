// A script tag's AMF0 data read as a stream into a compact copy that an
// Amf0Reader walks exactly as it would walk the data itself: the structure
// is copied, every value the metadata walk only steps over becomes a null
// (one byte), every name but the first of each key becomes one byte that
// is no key's name, and a long text of a name it keeps is cut to its first
// bytes, its place in the file noted so that it can be read whole when it
// is stored. Whatever the walk would stop at (an unknown marker, a limit,
// the end of the data) ends the copy there. The copy thus stays small for
// any amount of metadata: a few bytes per member.
#ifndef KLARVO_PARSERS_FLV_AMF0_COMPACTOR_H
#define KLARVO_PARSERS_FLV_AMF0_COMPACTOR_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "io/byte_reader.h"

namespace klarvo {

class Amf0Compactor {
 public:
  // A text of a kept member cut in the copy: where its first byte lies in
  // the copy and in the file, and its whole length.
  struct CutText {
    size_t offset;
    uint64_t position;
    uint32_t length;
  };
  // Texts longer than this are cut to it.
  static constexpr uint32_t kTextHead = 16;
  // A name that is looked for is at most this long.
  static constexpr uint32_t kMaxKeptName = 15;

  // is_key tells the names whose first member the walk keeps.
  Amf0Compactor(ByteReader* reader, uint64_t size, bool (*is_key)(std::string_view name))
      : reader_(reader), left_(size), is_key_(is_key) {}

  // Copies the name value and the metadata array that follows it.
  void Run(std::vector<uint8_t>* out, std::vector<CutText>* cut);

 private:
  // The metadata walk's own limits.
  static constexpr int kMaxDepth = 8;
  static constexpr size_t kMaxEntries = 4096;
  // Keys kept once each; a name seen again is stepped over.
  static constexpr size_t kMaxKeys = 32;

  // Each returns false where the walk would stop (the copy ends there).
  bool CopyMembers(int depth, bool top);
  bool CopyElements(uint32_t count, int depth);
  // The value after its marker, read at depth; keep for the first member
  // of a key.
  bool CopyValue(uint8_t marker, int depth, bool keep);
  bool TakeEntry() { return ++entries_ <= kMaxEntries; }
  // Reads up to n bytes of the data; the number read.
  size_t Take(uint8_t* bytes, size_t n);
  // Reads n bytes of a field; when they do not all arrive, the copy ends
  // with prefix and the bytes that did, and the answer is false.
  bool Field(const uint8_t* prefix, size_t prefixLength, uint8_t* bytes, size_t n);
  // Passes over n bytes of the data.
  bool Pass(uint64_t n);
  // Whether a key was met before (it is noted now).
  bool SeenKey(std::string_view name);

  ByteReader* reader_;
  uint64_t left_;
  bool (*is_key_)(std::string_view name);
  std::vector<uint8_t>* out_ = nullptr;
  std::vector<CutText>* cut_ = nullptr;
  size_t entries_ = 0;
  char keys_[kMaxKeys][kMaxKeptName];
  uint8_t key_lengths_[kMaxKeys];
  size_t key_count_ = 0;
};

}  // namespace klarvo

#endif
