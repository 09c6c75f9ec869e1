#include "parsers/ogg/ogg_parser.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "model/codec_names.h"
#include "model/property_ids.h"
#include "model/wave_format.h"

namespace klarvo {
namespace {

// Streams of the first link followed at most; further ones are counted by
// kind only.
constexpr size_t kMaxOggStreams = 32;
// Pages walked from the start at most: the headers of every stream and
// their first audio or video pages come long before this many.
constexpr int kMaxHeaderPages = 4096;
// After a page that is damaged or not where the previous one ended, the
// next one is looked for in this many bytes at most, in blocks.
constexpr uint64_t kMaxPageSearchBytes = 256 * 1024;
// The search reads small blocks first (the next page is as a rule near),
// then larger ones, and stops for good once this much was searched in all.
constexpr uint32_t kFirstSearchBlock = 4 * 1024;
constexpr uint32_t kMaxSearchBlock = 64 * 1024;
constexpr uint64_t kMaxSearchedBytes = 1024 * 1024;
// Bytes whose CRC is computed at most: far more than the pages a file's
// headers and end take, and a bound for a file whose every few bytes look
// like the start of a long page.
constexpr uint64_t kMaxCheckedBytes = 32 * 1024 * 1024;
constexpr size_t kCapturePatternSize = 4;
// The page buffer starts with room for a page of a few KiB (header pages,
// as a rule) and grows to the largest page read.
constexpr size_t kFirstPageCapacity = 8 * 1024;
// Room for the pages of a step of the end read as a rule.
constexpr size_t kFirstTailPages = 32;
// Bytes of the end read kept after a step: what a page beginning in the
// step can reach, and the header and segment table of the page after it.
constexpr size_t kTailCarry = kOggMaxPageSize + kOggPageHeaderSize + 255;
// The end read's bytes held at most: a step and what its pages reach. The
// first two steps are held whole.
constexpr size_t kTailCapacity = kOggTailStep + kTailCarry;

struct CodecEntry {
  OggCodec codec;
  const char16_t* name;
  const char16_t* id;
  uint32_t subtype;
};

constexpr CodecEntry kCodecs[] = {
    {OggCodec::kVorbis, kCodecNameVorbis, kCodecIdVorbis, KVO_SUBTYPE_OGG_VORBIS},
    {OggCodec::kOpus, kCodecNameOpus, kCodecIdOpus, KVO_SUBTYPE_OGG_OPUS},
    {OggCodec::kFlac, kCodecNameFlac, kCodecIdFlac, KVO_SUBTYPE_OGG_FLAC},
    {OggCodec::kSpeex, kCodecNameSpeex, kCodecIdSpeex, KVO_SUBTYPE_OGG_SPEEX},
    {OggCodec::kTheora, kCodecNameTheora, kCodecIdTheora, KVO_SUBTYPE_OGG_THEORA},
};

const CodecEntry* LookupCodec(OggCodec codec) {
  for (const CodecEntry& entry : kCodecs) {
    if (entry.codec == codec) return &entry;
  }
  return nullptr;
}

// The longest playing time of a link's streams.
std::optional<uint64_t> LinkDuration(const std::vector<OggStream>& link) {
  std::optional<uint64_t> longest;
  for (const OggStream& stream : link) {
    std::optional<uint64_t> ms = stream.DurationMs();
    if (ms && (!longest || *ms > *longest)) longest = ms;
  }
  return longest;
}

OggStream* FindIn(std::vector<OggStream>* streams, uint32_t serial) {
  for (OggStream& stream : *streams) {
    if (stream.serial() == serial) return &stream;
  }
  return nullptr;
}

// The stream a beginning-of-stream page starts.
OggStream StreamOf(const OggPage& page) {
  const uint8_t* packet = nullptr;
  size_t size = 0;
  OggStreamFormat format;
  if (FirstPacketOfPage(page, &packet, &size)) format = IdentifyOggStream(packet, size);
  return OggStream(page.header.serial, format);
}

// Bits per second of size bytes played in duration_ms; 0 when that does
// not fit.
uint32_t BitrateOf(uint64_t size, uint64_t duration_ms) {
  if (duration_ms == 0 || size > std::numeric_limits<uint64_t>::max() / 8000) return 0;
  uint64_t bitrate = size * 8000 / duration_ms;
  return bitrate <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(bitrate) : 0;
}

}  // namespace

OggParser::OggParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store), checked_budget_(kMaxCheckedBytes) {}

int32_t OggParser::Parse() {
  file_size_ = reader_->GetSize();
  OggPageHeader first;
  if (ReadPageHead(0, &first) != PageRead::kPage) return kFail;
  ReadHeaders();
  primary_ = PrimaryStream();
  if (primary_ == nullptr) return kFail;

  uint64_t later_ms = ReadTail();
  std::optional<uint64_t> duration_ms = LinkDuration(streams_);
  if (duration_ms) duration_ms = *duration_ms + later_ms;
  StoreStreams(duration_ms);
  return kOk;
}

bool OggParser::MoveTo(uint64_t offset) {
  uint64_t here = reader_->Tell();
  if (offset == here) return true;
  if (offset > here) return reader_->Skip(static_cast<int64_t>(offset - here)) != 0;
  return reader_->Seek(static_cast<int64_t>(offset), kSeekBegin) != 0;
}

bool OggParser::ReservePage(size_t size) {
  if (size <= page_capacity_) return true;
  // Doubled, so that a walk over growing pages allocates a few times only.
  const size_t capacity = std::max(size, std::min(2 * page_capacity_, kOggMaxPageSize));
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
  if (grown == nullptr) return false;
  if (page_size_ != 0) std::memcpy(grown.get(), page_buffer_.get(), page_size_);
  page_buffer_ = std::move(grown);
  page_capacity_ = capacity;
  return true;
}

OggParser::PageRead OggParser::ReadPageHead(uint64_t offset, OggPageHeader* header) {
  // The size the source reports bounds only the read of the end: the pages
  // from the start are read for as long as the source delivers them.
  page_size_ = 0;
  page_offset_ = offset;
  if (!MoveTo(offset) || !ReservePage(kFirstPageCapacity)) return PageRead::kEnd;
  if (reader_->ReadBytes(page_buffer_.get(), kOggPageHeaderSize) != kOggPageHeaderSize) {
    return PageRead::kEnd;
  }
  page_size_ = kOggPageHeaderSize;
  if (!ReadOggPageHeader(page_buffer_.get(), header)) return PageRead::kNotAPage;
  uint32_t segments = header->segments;
  if (segments != 0 &&
      reader_->ReadBytes(page_buffer_.get() + kOggPageHeaderSize, segments) != segments) {
    return PageRead::kEnd;
  }
  page_size_ += segments;
  page_head_size_ = page_size_;
  return PageRead::kPage;
}

OggParser::PageRead OggParser::ReadPageBody(OggPage* page) {
  const size_t segments = page_head_size_ - kOggPageHeaderSize;
  const size_t body = OggBodySize(page_buffer_.get() + kOggPageHeaderSize, segments);
  if (!ReservePage(page_head_size_ + body)) return PageRead::kEnd;
  if (body != 0 && reader_->ReadBytes(page_buffer_.get() + page_head_size_,
                                      static_cast<uint32_t>(body)) != body) {
    return PageRead::kEnd;
  }
  page_size_ = page_head_size_ + body;
  if (!CheckPage(page_buffer_.get(), page_size_, page)) return PageRead::kNotAPage;
  // The last few pages checked are remembered, for the end read to find.
  CheckedPage& last = checked_pages_[(checked_count_ + kCheckedPages - 1) % kCheckedPages];
  if (checked_count_ == 0 || last.offset != page_offset_) {
    checked_pages_[checked_count_ % kCheckedPages] = {page_offset_, page->header.crc, page->size};
    ++checked_count_;
  }
  return PageRead::kPage;
}

bool OggParser::LayoutInBudget(const uint8_t* data, size_t held, uint64_t avail, OggPage* page) {
  if (!ParseOggPageLayoutIn(data, held, avail, page)) return false;
  if (page->size > checked_budget_) {
    checked_budget_ = 0;
    return false;
  }
  checked_budget_ -= page->size;
  return true;
}

bool OggParser::CheckPage(const uint8_t* data, size_t avail, OggPage* page) {
  return LayoutInBudget(data, avail, avail, page) &&
         OggPageCrc(data, page->size) == page->header.crc;
}

bool OggParser::FindPage(uint64_t from, uint64_t* offset) {
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kMaxSearchBlock]);
  if (block == nullptr) return false;
  uint32_t block_size = kFirstSearchBlock;
  for (uint64_t searched = 0; searched < kMaxPageSearchBytes && searched_ < kMaxSearchedBytes;) {
    uint64_t at = from + searched;
    if (!MoveTo(at)) return false;
    uint32_t got = reader_->ReadBytes(block.get(), block_size);
    if (got < kCapturePatternSize) return false;
    block_size = std::min(block_size * 2, kMaxSearchBlock);
    for (size_t i = FindCapturePattern(block.get(), got); i < got;
         i += 1 + FindCapturePattern(block.get() + i + 1, got - i - 1)) {
      OggPageHeader header;
      OggPage page;
      if (ReadPageHead(at + i, &header) == PageRead::kPage &&
          ReadPageBody(&page) == PageRead::kPage) {
        *offset = at + i;
        return true;
      }
    }
    // The blocks overlap by a pattern's length less one, so that a pattern
    // across two blocks is seen.
    searched += got - (kCapturePatternSize - 1);
    searched_ += got - (kCapturePatternSize - 1);
  }
  return false;
}

OggStream* OggParser::FindStream(uint32_t serial) { return FindIn(&streams_, serial); }

OggStream* OggParser::PrimaryStream() {
  for (OggStream& stream : streams_) {
    if (stream.kind() == OggStreamKind::kVideo) return &stream;
  }
  for (OggStream& stream : streams_) {
    if (stream.kind() == OggStreamKind::kAudio) return &stream;
  }
  return nullptr;
}

void OggParser::StoreFinalTags(bool all) {
  if (primary_ == nullptr) return;
  const size_t primary = static_cast<size_t>(primary_ - streams_.data());
  while (tags_stored_ < streams_.size()) {
    // The primary stream, then the others in their order.
    const size_t k = tags_stored_;
    OggStream& stream = k == 0 ? *primary_ : streams_[k - 1 < primary ? k - 1 : k];
    if (!all && !stream.TagsFinal()) return;
    stream.StoreTags(store_);
    ++tags_stored_;
  }
}

bool OggParser::AllSettled() const {
  return std::all_of(streams_.begin(), streams_.end(),
                     [](const OggStream& stream) { return stream.Settled(); });
}

void OggParser::AddStream(const OggPage& page) {
  OggStream stream = StreamOf(page);
  if (streams_.size() >= kMaxOggStreams) {
    ++extra_streams_[static_cast<int>(stream.kind())];
    return;
  }
  stream.SetTagStore(store_);
  stream.AddPage(page);
  streams_.push_back(std::move(stream));
}

void OggParser::ReadHeaders() {
  uint64_t offset = 0;
  bool first_pages = true;  // still among the beginning-of-stream pages
  for (int pages = 0; pages < kMaxHeaderPages; ++pages) {
    OggPageHeader header;
    PageRead read = ReadPageHead(offset, &header);
    if (read == PageRead::kEnd) return;
    if (read == PageRead::kNotAPage) {
      if (!FindPage(offset + 1, &offset)) return;
      continue;
    }
    const uint8_t* lacing = page_buffer_.get() + kOggPageHeaderSize;
    const size_t page_size = page_head_size_ + OggBodySize(lacing, header.segments);
    const bool starts = (header.flags & kOggFirstPage) != 0;
    OggStream* stream = FindStream(header.serial);
    if (starts) {
      // A beginning-of-stream page after the first link's data, or for a
      // stream already begun, starts the next link.
      if (!first_pages || stream != nullptr) return;
    } else {
      if (first_pages) {
        first_link_starts_end_ = offset;
        // Every stream of the link has begun: each stream's tags can be
        // stored once they are final.
        primary_ = PrimaryStream();
      }
      first_pages = false;
      if (AllSettled()) return;
    }
    if (starts || (stream != nullptr && stream->NeedsBody(header, lacing))) {
      OggPage page;
      read = ReadPageBody(&page);
      if (read == PageRead::kEnd) return;
      if (read == PageRead::kNotAPage) {
        if (!FindPage(offset + 1, &offset)) return;
        continue;
      }
      if (starts) {
        AddStream(page);
      } else {
        stream->AddPage(page);
        StoreFinalTags(false);
      }
    } else if (stream != nullptr && !stream->Settled()) {
      // Every segment continues a packet whose kept part is full: the page
      // is joined by its lacing values alone.
      OggPage page;
      page.header = header;
      page.lacing = lacing;
      page.bodySize = page_size - page_head_size_;
      page.size = page_size;
      stream->AddPage(page);
    }
    offset += page_size;
    if (first_pages) first_link_starts_end_ = offset;
  }
}

uint64_t OggParser::ReadTail() {
  // The pages from the start are done with: the buffer is made again, as
  // small as it can be, for a page of the end read again.
  page_buffer_.reset();
  page_capacity_ = 0;
  page_size_ = 0;
  const uint64_t budget = checked_budget_;
  ReadTailSteps();
  uint64_t later_ms = 0;
  if (!tail_damaged_ && ReadTailPages(&later_ms)) return later_ms;
  // A page whose contents are used is damaged: the end is read again with
  // every candidate page's CRC computed as it is found, so that the search
  // goes on inside the damaged page as it does anywhere else.
  checked_budget_ = budget;
  tail_size_ = 0;
  tail_start_ = 0;
  tail_pages_.clear();
  tail_eager_ = true;
  tail_damaged_ = false;
  ReadTailSteps();
  later_ms = 0;
  ReadTailPages(&later_ms);
  return later_ms;
}

void OggParser::ReadTailSteps() {
  tail_start_ = file_size_;
  const uint64_t limit = std::min(file_size_, kMaxOggTailBytes);
  while (file_size_ - tail_start_ < limit) {
    uint64_t step = std::min(kOggTailStep, limit - (file_size_ - tail_start_));
    if (!ReadTailStep(step) || FirstLinkEndFound()) return;
  }
}

bool OggParser::ReadTailStep(uint64_t step) {
  const uint64_t start = tail_start_ - step;
  const size_t step_size = static_cast<size_t>(step);
  // The bytes after the step that its pages can reach stay; the others go.
  const size_t kept = std::min(tail_size_, kTailCapacity - step_size);
  const size_t size = step_size + kept;
  if (size > tail_capacity_) {
    // The first step as it is (as a rule the only one); then grown at once
    // to what the end read can ever hold.
    const uint64_t limit =
        std::min<uint64_t>(kTailCapacity, std::min(file_size_, kMaxOggTailBytes));
    const size_t capacity =
        tail_capacity_ == 0 ? size : static_cast<size_t>(std::max<uint64_t>(size, limit));
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacity]);
    if (bytes == nullptr || !MoveTo(start) ||
        reader_->ReadBytes(bytes.get(), static_cast<uint32_t>(step)) != step) {
      return false;
    }
    if (kept != 0) std::memcpy(bytes.get() + step_size, tail_.get(), kept);
    tail_ = std::move(bytes);
    tail_capacity_ = capacity;
  } else {
    if (kept != 0) std::memmove(tail_.get() + step_size, tail_.get(), kept);
    if (!MoveTo(start) || reader_->ReadBytes(tail_.get(), static_cast<uint32_t>(step)) != step) {
      // The bytes held before stay, as far as they are kept.
      if (kept != 0) std::memmove(tail_.get(), tail_.get() + step_size, kept);
      tail_size_ = kept;
      return false;
    }
  }
  tail_size_ = size;
  tail_start_ = start;

  // The pages that begin in the new bytes; one that would run into the
  // first page found before is not a page.
  const uint64_t first_known = tail_pages_.empty() ? file_size_ : tail_pages_.front().offset;
  std::vector<TailPageRef> found;
  found.reserve(kFirstTailPages);
  for (size_t i = 0; i < step && tail_size_ - i >= kCapturePatternSize;) {
    // Pages begin only at a capture pattern: the bytes up to the next one
    // (beginning in the new bytes) are passed over at once.
    const size_t window = std::min<size_t>(tail_size_, step + kCapturePatternSize - 1) - i;
    i += FindCapturePattern(tail_.get() + i, window);
    if (i >= step) break;
    OggPage page;
    const uint8_t* data = tail_.get() + i;
    if (LayoutInBudget(data, tail_size_ - i, file_size_ - (start + i), &page) &&
        page.size <= first_known - (start + i)) {
      const bool deferred = !tail_eager_ && FollowedByPage(i + page.size, first_known);
      if (deferred || OggPageCrc(data, page.size) == page.header.crc) {
        found.push_back({start + i, !deferred, page.header, page.size});
        i += page.size;
        continue;
      }
    }
    ++i;
  }
  if (tail_pages_.empty()) {
    tail_pages_.swap(found);
  } else {
    tail_pages_.insert(tail_pages_.begin(), found.begin(), found.end());
  }
  return true;
}

bool OggParser::FollowedByPage(size_t end, uint64_t first_known) const {
  if (tail_start_ + end == first_known) return true;
  OggPage next;
  // The next page's head is held; its body need only be in the file.
  return end <= tail_size_ && ParseOggPageLayoutIn(tail_.get() + end, tail_size_ - end,
                                                   file_size_ - (tail_start_ + end), &next);
}

const uint8_t* OggParser::TailBytes(uint64_t offset, size_t size) {
  if (offset >= tail_start_ && offset - tail_start_ <= tail_size_ &&
      size <= tail_size_ - (offset - tail_start_)) {
    return tail_.get() + (offset - tail_start_);
  }
  page_size_ = 0;
  if (!ReservePage(size) || !MoveTo(offset) ||
      reader_->ReadBytes(page_buffer_.get(), static_cast<uint32_t>(size)) != size) {
    return nullptr;
  }
  return page_buffer_.get();
}

OggPage OggParser::TailPage(size_t index) const {
  const TailPageRef& ref = tail_pages_[index];
  OggPage page;
  page.header = ref.header;
  page.size = ref.size;
  page.bodySize = ref.size - kOggPageHeaderSize - ref.header.segments;
  return page;
}

bool OggParser::TailPageBytes(size_t index, bool head_only, OggPage* page) {
  *page = TailPage(index);
  const size_t head = kOggPageHeaderSize + page->header.segments;
  const uint8_t* bytes = TailBytes(tail_pages_[index].offset, head_only ? head : page->size);
  if (bytes == nullptr) return false;
  page->lacing = bytes + kOggPageHeaderSize;
  page->body = head_only ? nullptr : bytes + head;
  return true;
}

bool OggParser::Remembered(size_t index) const {
  // A page checked as the pages from the start were read, whose bytes the
  // end read holds again.
  const TailPageRef& ref = tail_pages_[index];
  const size_t remembered = std::min(checked_count_, kCheckedPages);
  for (size_t k = 0; k < remembered; ++k) {
    const CheckedPage& known = checked_pages_[k];
    if (known.offset == ref.offset && known.crc == ref.header.crc && known.size == ref.size) {
      return true;
    }
  }
  return false;
}

bool OggParser::VerifyTailPage(size_t index, const uint8_t* bytes) {
  TailPageRef& ref = tail_pages_[index];
  if (bytes == nullptr || OggPageCrc(bytes, ref.size) != ref.header.crc) {
    tail_damaged_ = true;
    return false;
  }
  ref.checked = true;
  return true;
}

bool OggParser::CheckTailPage(size_t index) {
  TailPageRef& ref = tail_pages_[index];
  if (ref.checked || Remembered(index)) {
    ref.checked = true;
    return true;
  }
  return VerifyTailPage(index, TailBytes(ref.offset, ref.size));
}

bool OggParser::CheckedTailPage(size_t index, OggPage* page) {
  if (!TailPageBytes(index, false, page)) {
    tail_damaged_ = true;
    return false;
  }
  TailPageRef& ref = tail_pages_[index];
  if (ref.checked || Remembered(index)) {
    ref.checked = true;
    return true;
  }
  return VerifyTailPage(index, page->lacing - kOggPageHeaderSize);
}

bool OggParser::FirstLinkEndFound() {
  // The pages after the first link's own first pages, up to the first
  // beginning-of-stream page of a later link.
  size_t link_end = tail_pages_.size();
  size_t last_primary = tail_pages_.size();
  for (size_t i = 0; i < tail_pages_.size(); ++i) {
    if (tail_pages_[i].offset < first_link_starts_end_) continue;
    const OggPageHeader& header = tail_pages_[i].header;
    if ((header.flags & kOggFirstPage) != 0) {
      link_end = i;
      break;
    }
    if (header.serial == primary_->serial() && header.granule >= 0) last_primary = i;
  }
  // The primary stream's last page there is the one whose end is used,
  // and a beginning-of-stream page shows the first link ends before the
  // end read. A damaged one stops the read, which is then made again.
  if (last_primary != tail_pages_.size()) {
    CheckTailPage(last_primary);
    return true;
  }
  if (link_end != tail_pages_.size()) return !CheckTailPage(link_end);
  return false;
}

bool OggParser::ReadTailPages(uint64_t* later_ms) {
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // The last page with a granule position of each stream, which gives its
  // end: of the first link's streams, and of the later link being read.
  size_t first_link_last[kMaxOggStreams];
  size_t link_last[kMaxOggStreams];
  std::fill(std::begin(first_link_last), std::end(first_link_last), kNone);
  std::vector<OggStream> link;  // the later link being read
  bool in_first_link = true;
  bool link_has_data = false;
  // Notes the ends of the later link's streams and adds up its time.
  auto close_link = [&]() {
    for (size_t k = 0; k < link.size(); ++k) {
      if (link_last[k] == kNone) continue;
      if (!CheckTailPage(link_last[k])) return false;
      link[k].NoteEnd(tail_pages_[link_last[k]].header.granule);
    }
    *later_ms += LinkDuration(link).value_or(0);
    link.clear();
    link_has_data = false;
    return true;
  };
  for (size_t i = 0; i < tail_pages_.size(); ++i) {
    if (tail_pages_[i].offset < first_link_starts_end_) continue;
    OggPage page = TailPage(i);
    const uint32_t serial = page.header.serial;
    if ((page.header.flags & kOggFirstPage) != 0) {
      if (!CheckedTailPage(i, &page)) return false;
      // The first beginning-of-stream page after data pages starts a link.
      if ((in_first_link || link_has_data) && !close_link()) return false;
      in_first_link = false;
      if (link.size() < kMaxOggStreams && FindIn(&link, serial) == nullptr) {
        link_last[link.size()] = kNone;
        link.push_back(StreamOf(page));
        // A later link's tags are not the file's.
        link.back().IgnoreTags();
        link.back().AddPage(page);
      }
      continue;
    }
    if (in_first_link) {
      const OggStream* stream = FindStream(serial);
      if (stream != nullptr && page.header.granule >= 0) {
        first_link_last[static_cast<size_t>(stream - streams_.data())] = i;
      }
      continue;
    }
    link_has_data = true;
    OggStream* stream = FindIn(&link, serial);
    if (stream == nullptr) continue;
    // Once a stream's headers and start are known, its pages tell only
    // its end.
    if (!stream->Settled()) {
      // A page that continues a packet with nothing kept of it is joined by
      // its lacing values alone, as from the start.
      OggPage head;
      if (!TailPageBytes(i, true, &head)) return false;
      if (!stream->NeedsBody(head.header, head.lacing)) {
        stream->AddPage(head);
      } else {
        if (!CheckedTailPage(i, &page)) return false;
        stream->AddPage(page);
      }
    }
    if (page.header.granule >= 0) link_last[static_cast<size_t>(stream - link.data())] = i;
  }
  if (!close_link()) return false;
  for (size_t k = 0; k < streams_.size(); ++k) {
    if (first_link_last[k] != kNone && !CheckTailPage(first_link_last[k])) return false;
  }
  for (size_t k = 0; k < streams_.size(); ++k) {
    if (first_link_last[k] != kNone)
      streams_[k].NoteEnd(tail_pages_[first_link_last[k]].header.granule);
  }
  return true;
}

void OggParser::StoreStreams(std::optional<uint64_t> duration_ms) {
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_OGG);
  store_->SetUInt32(prop::kContainerSubtype, LookupCodec(primary_->format().codec)->subtype);

  uint32_t counts[4] = {};
  for (int kind = 0; kind < 4; ++kind) counts[kind] = extra_streams_[kind];
  const OggStream* audio = nullptr;
  const OggStream* video = nullptr;
  size_t followed = 0;
  for (const OggStream& stream : streams_) {
    OggStreamKind kind = stream.kind();
    ++counts[static_cast<int>(kind)];
    if (kind == OggStreamKind::kAudio || kind == OggStreamKind::kVideo) ++followed;
    if (kind == OggStreamKind::kAudio && audio == nullptr) audio = &stream;
    if (kind == OggStreamKind::kVideo && video == nullptr) video = &stream;
  }
  store_->SetUInt32(prop::kVideoStreamCount, counts[static_cast<int>(OggStreamKind::kVideo)]);
  store_->SetUInt32(prop::kAudioStreamCount, counts[static_cast<int>(OggStreamKind::kAudio)]);
  store_->SetUInt32(prop::kSubtitleStreamCount, counts[static_cast<int>(OggStreamKind::kSubtitle)]);
  store_->SetInt32(prop::kHasAudio, audio != nullptr ? 1 : 0);
  store_->SetInt32(prop::kHasVideo, video != nullptr ? 1 : 0);
  store_->SetInt32(prop::kSeekable, duration_ms ? 1 : 0);
  if (duration_ms && *duration_ms <= std::numeric_limits<uint32_t>::max()) {
    store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(*duration_ms));
  }
  // With one stream, the file's size over its duration is that stream's
  // rate, when its header names none.
  auto bitrate_of = [&](const OggStream& stream) -> uint32_t {
    if (stream.format().nominalBitrate != 0) return stream.format().nominalBitrate;
    return followed == 1 && duration_ms ? BitrateOf(file_size_, *duration_ms) : 0;
  };

  if (audio != nullptr) {
    const OggStreamFormat& format = audio->format();
    const CodecEntry* codec = LookupCodec(format.codec);
    store_->SetString(prop::kAudioCodecName, codec->name);
    store_->SetString(prop::kAudioCodecId, codec->id);
    uint32_t bitrate = bitrate_of(*audio);
    WaveFormat wave;
    wave.channels = format.channels;
    wave.samplesPerSec = format.sampleRate;
    wave.avgBytesPerSec = bitrate / 8;
    wave.bitsPerSample = format.bitsPerSample;
    SetAudioFormat(store_, wave);
    if (bitrate != 0) store_->SetUInt32(prop::kAudioBitrate, bitrate);
  }
  if (video != nullptr) {
    const codecs::TheoraIdentification& theora = video->format().theora;
    store_->SetString(prop::kVideoCodecName, kCodecNameTheora);
    store_->SetString(prop::kVideoCodecId, kCodecIdTheora);
    constexpr uint32_t kMaxSize = std::numeric_limits<uint16_t>::max();
    store_->SetUInt16(prop::kPictureWidth,
                      static_cast<uint16_t>(std::min(theora.pictureWidth, kMaxSize)));
    store_->SetUInt16(prop::kPictureHeight,
                      static_cast<uint16_t>(std::min(theora.pictureHeight, kMaxSize)));
    if (theora.frameRateNumerator != 0 && theora.frameRateDenominator != 0) {
      store_->SetDouble(prop::kFrameRate, static_cast<double>(theora.frameRateNumerator) /
                                              theora.frameRateDenominator);
    }
    if (theora.pictureHeight != 0) {
      // The picture's shape times the pixels' shape, when the header gives it.
      double aspect = static_cast<double>(theora.pictureWidth) / theora.pictureHeight;
      if (theora.aspectNumerator != 0 && theora.aspectDenominator != 0) {
        aspect = aspect * theora.aspectNumerator / theora.aspectDenominator;
      }
      store_->SetDouble(prop::kAspectRatio, aspect);
    }
    uint32_t bitrate = bitrate_of(*video);
    if (bitrate != 0) store_->SetUInt32(prop::kVideoBitrate, bitrate);
    std::optional<uint64_t> frames = video->FrameCount();
    if (frames && *frames <= std::numeric_limits<uint32_t>::max()) {
      store_->SetUInt32(prop::kFrameCount, static_cast<uint32_t>(*frames));
    }
  }
  // Tags: the stream that names the file first, then the others in order.
  StoreFinalTags(true);
}

}  // namespace klarvo
