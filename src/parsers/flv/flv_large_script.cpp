// Script data too large to be read whole: the metadata is walked over a
// compact copy, and the long texts it keeps are read whole as they are
// stored. Apart from the rest of the parser, which reads the usual few
// hundred bytes of metadata.
#include <algorithm>
#include <new>

#include "parsers/flv/flv_parser.h"

namespace klarvo {

void FlvParser::ReadLargeScriptTag(uint32_t size) {
  // Lyrics, descriptions or the keyframe index of a long file: a compact
  // copy is walked in place of the data itself.
  const uint64_t whole = std::min<uint64_t>(std::min(size, kMaxScriptSize), reader_->Remaining());
  large_script_.reset(new (std::nothrow) LargeScript);
  if (!large_script_) return;
  Amf0Compactor compactor(reader_, whole, &IsFlvMetadataKey);
  compactor.Run(&large_script_->copy, &large_script_->cut);
  ReadMetadata(large_script_->copy.data(), large_script_->copy.size());
}

namespace {

// Reads the texts the compact copy holds the start of.
class WholeTextLoader final : public FlvTextLoader {
 public:
  WholeTextLoader(ByteReader* reader, const uint8_t* copy,
                  const std::vector<Amf0Compactor::CutText>& cut)
      : reader_(reader), copy_(copy), cut_(cut) {}

  std::string_view Load(std::string_view text, std::unique_ptr<uint8_t[]>* room) override {
    for (const Amf0Compactor::CutText& cut : cut_) {
      if (reinterpret_cast<const char*>(copy_) + cut.offset != text.data()) continue;
      const auto length = static_cast<uint32_t>(std::min<uint64_t>(cut.length, kFlvMaxTagText));
      room->reset(new (std::nothrow) uint8_t[length]);
      if (!*room || !reader_->Seek(static_cast<int64_t>(cut.position), kSeekBegin)) return text;
      const uint32_t got = reader_->ReadBytes(room->get(), length);
      return std::string_view(reinterpret_cast<const char*>(room->get()), got);
    }
    return text;
  }

 private:
  ByteReader* reader_;
  const uint8_t* copy_;
  const std::vector<Amf0Compactor::CutText>& cut_;
};

}  // namespace

void FlvParser::StoreWholeTexts() {
  WholeTextLoader loader(reader_, large_script_->copy.data(), large_script_->cut);
  StoreWholeFlvTexts(store_, metadata_, &loader);
}

}  // namespace klarvo
