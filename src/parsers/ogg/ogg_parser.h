// Reads Ogg files: the pages from the start, until every logical stream of
// the first link is identified by its beginning-of-stream page, its header
// packets are read and its first audio or video page is seen; then the end
// of the file, for the last granule position of each stream. The first
// link describes the file (its codecs, tags and stream counts); a chained
// file (links one after another, each with its own beginning-of-stream
// pages) plays for the sum of its links, when the end read reaches back to
// the first link's end.
#ifndef KLARVO_PARSERS_OGG_OGG_PARSER_H
#define KLARVO_PARSERS_OGG_OGG_PARSER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/ogg/ogg_page.h"
#include "parsers/ogg/ogg_stream.h"

namespace klarvo {

// The end of the file is read in steps of this many bytes, up to
// kMaxOggTailBytes, until the last page of the stream that gives the
// duration is found.
constexpr uint64_t kOggTailStep = 64 * 1024;
constexpr uint64_t kMaxOggTailBytes = 1024 * 1024;

class OggParser final : public MediaParser {
 public:
  OggParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

 private:
  enum class PageRead { kPage, kNotAPage, kEnd };
  // Room for size bytes in page_buffer_, keeping the page_size_ bytes it
  // holds; false when it cannot be allocated.
  bool ReservePage(size_t size);
  // A page's header and segment table at offset, into page_buffer_.
  PageRead ReadPageHead(uint64_t offset, OggPageHeader* header);
  // The body after the head just read, with the page's CRC checked.
  PageRead ReadPageBody(OggPage* page);
  // The offset of the first whole page with a good CRC after from, within
  // a bounded search; false when there is none.
  bool FindPage(uint64_t from, uint64_t* offset);
  // ParseOggPageLayoutIn within the budget of bytes whose CRC is computed
  // (the page's size is spent from it).
  bool LayoutInBudget(const uint8_t* data, size_t held, uint64_t avail, OggPage* page);
  // The same for a page wholly in memory, and true only when the CRC
  // matches too.
  bool CheckPage(const uint8_t* data, size_t avail, OggPage* page);
  bool MoveTo(uint64_t offset);

  // Reads the first link's pages from the start of the file.
  void ReadHeaders();
  bool AllSettled() const;
  OggStream* FindStream(uint32_t serial);
  void AddStream(const OggPage& page);

  // Reads the end of the file and notes where each stream ends; the later
  // links of a chained file are read from the same bytes, and their playing
  // time is returned.
  uint64_t ReadTail();
  // Reads the end in steps until the first link's end is found or the
  // limit is reached.
  void ReadTailSteps();
  // Reads step more bytes before those read, and finds the pages that
  // begin in them.
  bool ReadTailStep(uint64_t step);
  // Whether a page of the end read ends where the next one begins (or at
  // the end of the file): such a page is taken on its layout, and its CRC
  // is computed only once its contents are used.
  bool FollowedByPage(size_t end, uint64_t first_known) const;
  // size bytes of the file from offset: in the end read's bytes where it
  // holds them, else read again into page_buffer_ (valid until the next
  // such read); null when they cannot be read.
  const uint8_t* TailBytes(uint64_t offset, size_t size);
  // The page at tail_pages_[index] as its layout was found: its header and
  // size, without its bytes.
  OggPage TailPage(size_t index) const;
  // The same with its bytes: the head only (the lacing values), or all.
  bool TailPageBytes(size_t index, bool head_only, OggPage* page);
  // Whether the page at tail_pages_[index] has a good CRC, computed once;
  // a damaged one marks the end read as damaged.
  bool CheckTailPage(size_t index);
  // Whether the page at tail_pages_[index] was checked from the start.
  bool Remembered(size_t index) const;
  // Checks the CRC of that page, whose bytes are at bytes (null when they
  // could not be read).
  bool VerifyTailPage(size_t index, const uint8_t* bytes);
  // The page at tail_pages_[index] with its bytes, its CRC checked.
  bool CheckedTailPage(size_t index, OggPage* page);
  // Whether the end read holds a page of the primary stream before any
  // beginning-of-stream page of a later link.
  bool FirstLinkEndFound();
  // Notes the end of each first-link stream from the pages the end read
  // holds, and adds the playing time of the later links they hold to
  // later_ms. False, with no stream changed, when a page whose contents
  // are used is damaged.
  bool ReadTailPages(uint64_t* later_ms);

  // The stream the file is named for: its first video stream, else its
  // first audio stream; null when it has neither.
  OggStream* PrimaryStream();
  // Stores the tags of the streams, the primary stream's first and then the
  // others' in order, as far as they are final (all: every one left), so
  // that what a stream kept of its comments goes as soon as it can.
  void StoreFinalTags(bool all);
  void StoreStreams(std::optional<uint64_t> duration_ms);

  ByteReader* reader_;
  PropertyStore* store_;
  uint64_t file_size_ = 0;
  // The page being read: page_size_ bytes of page_capacity_, the head
  // (header and segment table) page_head_size_ of them.
  std::unique_ptr<uint8_t[]> page_buffer_;
  size_t page_capacity_ = 0;
  size_t page_size_ = 0;
  size_t page_head_size_ = 0;
  uint64_t page_offset_ = 0;
  // The last pages from the start whose CRC was found good: a small file's
  // end read holds them again. checked_count_ were found in all.
  struct CheckedPage {
    uint64_t offset;
    uint32_t crc;
    size_t size;
  };
  static constexpr size_t kCheckedPages = 8;
  CheckedPage checked_pages_[kCheckedPages] = {};
  size_t checked_count_ = 0;
  uint64_t checked_budget_;
  uint64_t searched_ = 0;  // bytes looked through for a page, in all
  // The first link's streams, in the order of their first pages, and how
  // many of each kind beyond those followed.
  std::vector<OggStream> streams_;
  uint32_t extra_streams_[4] = {};
  OggStream* primary_ = nullptr;
  size_t tags_stored_ = 0;  // streams whose tags are stored, in that order
  // Where the first link's beginning-of-stream pages end.
  uint64_t first_link_starts_end_ = 0;

  // The end of the file read so far: tail_ holds the tail_size_ bytes from
  // tail_start_ on, all of them to the end while they fit tail_'s bound,
  // else those a page beginning in the last step read can reach (the
  // pages further on are read again when they are used); tail_pages_ the
  // whole pages found, in file order, each with whether its CRC was found
  // good.
  struct TailPageRef {
    uint64_t offset;
    bool checked;
    OggPageHeader header;
    size_t size;
  };
  std::unique_ptr<uint8_t[]> tail_;
  size_t tail_size_ = 0;
  size_t tail_capacity_ = 0;
  uint64_t tail_start_ = 0;
  std::vector<TailPageRef> tail_pages_;
  // Every candidate page's CRC is computed at once (after a page whose
  // contents are used turned out damaged, the end is read again so).
  bool tail_eager_ = false;
  bool tail_damaged_ = false;
};

}  // namespace klarvo

#endif
