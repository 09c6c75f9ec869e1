#include "parsers/aiff_au/aiff_word_scan.h"

#include <algorithm>
#include <cstring>

namespace klarvo {
namespace {

// Bytes buffered while scanning: the reader's own block cache holds the
// file's bytes, so a small buffer costs no extra system read and nothing to
// clear. The first read asks for little, as the common chunk of most files
// follows the form header at once; each further read asks for twice as much.
constexpr uint32_t kScanBlockSize = 4096;
constexpr uint32_t kFirstScanRead = 512;
// Distance between two words looked at.
constexpr uint32_t kHalfStep = 2;

// The source's bytes in blocks, handed out as words. Bytes the source does
// not deliver count as 0 and do not move the position, as with the reader's
// plain helpers.
class WordStream {
 public:
  explicit WordStream(ByteReader* reader) : reader_(reader), position_(reader->Tell()) {}

  uint64_t position() const { return position_; }

  // The word at the position; available is how many of its bytes the
  // source delivered.
  uint32_t PeekWord(uint32_t* available) {
    if (fill_ - cursor_ < 4) TopUp(4);
    *available = std::min<uint32_t>(4, fill_ - cursor_);
    uint8_t bytes[4] = {};
    std::memcpy(bytes, buffer_ + cursor_, *available);
    return LoadU32BE(bytes);
  }

  // Moves in half steps over the buffered words that are not "COMM", up to
  // limit; stops at a "COMM" word or where fewer than four bytes are left.
  void SkipToCommonChunk(uint64_t limit) {
    const uint8_t* bytes = buffer_;
    while (fill_ - cursor_ >= 4 && position_ < limit) {
      if (LoadU32BE(bytes + cursor_) == kFourccComm) return;
      cursor_ += kHalfStep;
      position_ += kHalfStep;
    }
  }

  // Moves past n buffered bytes.
  void Advance(uint32_t n) {
    cursor_ += n;
    position_ += n;
  }

  // The next n bytes (n at most a block) into out, fewer where the data
  // ends; how many.
  uint32_t Take(uint32_t n, uint8_t* out) {
    if (fill_ - cursor_ < n) TopUp(n);
    uint32_t take = std::min(n, fill_ - cursor_);
    std::memcpy(out, buffer_ + cursor_, take);
    cursor_ += take;
    position_ += take;
    return take;
  }

 private:
  // Moves the unread bytes to the front and reads until want bytes are
  // buffered or the source delivers nothing more.
  void TopUp(uint32_t want) {
    uint32_t unread = fill_ - cursor_;
    std::memmove(buffer_, buffer_ + cursor_, unread);
    cursor_ = 0;
    fill_ = unread;
    while (fill_ < want) {
      uint32_t ask = std::min(kScanBlockSize - fill_, next_read_);
      next_read_ = std::min(2 * next_read_, kScanBlockSize);
      uint32_t got = reader_->ReadBytes(buffer_ + fill_, ask);
      if (got == 0) break;
      fill_ += got;
    }
  }

  ByteReader* reader_;
  uint8_t buffer_[kScanBlockSize];
  uint32_t fill_ = 0;    // bytes buffered
  uint32_t cursor_ = 0;  // next unread buffered byte
  uint32_t next_read_ = kFirstScanRead;
  uint64_t position_;  // offset of the byte at cursor_
};

}  // namespace

bool FindCommonChunk(ByteReader* reader, uint64_t size, CommonChunkBytes* chunk) {
  WordStream words(reader);
  const uint64_t start = words.position();
  bool seek_confirmed = false;
  // Every word moves the position forward, so the scan ends at the size of
  // the source at the latest, whatever the form size claims.
  while (words.position() < size) {
    // Once the seek is confirmed, only "COMM" still matters to a word.
    if (seek_confirmed) {
      words.SkipToCommonChunk(size);
      if (words.position() >= size) break;
    }
    uint32_t available = 0;
    uint32_t word = words.PeekWord(&available);
    if (word == kFourccComm) {
      words.Advance(available);
      chunk->length = words.Take(kCommonChunkReadLimit, chunk->bytes);
      return true;
    }
    // Of the words at every fourth byte from the start, the form types are
    // passed over as they stand and any other by a seek of distance zero,
    // which rejects a source that cannot seek. Whether it can does not change
    // within one scan, so it is asked once.
    bool full_step = ((words.position() - start) & 3) == 0;
    if (full_step && word != kFourccAiff && word != kFourccAifc && !seek_confirmed) {
      if (!reader->Skip(0)) return false;
      seek_confirmed = true;
    }
    // Chunks start at even offsets, and one whose body is not a multiple of
    // four long (a comment chunk of 26 bytes, say) leaves the common chunk
    // halfway between two words: the word at each half step is looked at
    // too, for "COMM" only.
    uint32_t step = std::min(kHalfStep, available);
    // A source that claims more than it delivers stops here.
    if (step == 0) return false;
    words.Advance(step);
  }
  return false;
}

}  // namespace klarvo
