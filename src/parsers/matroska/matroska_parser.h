// The parser for Matroska and WebM files: an EBML header whose DocType is
// "matroska" or "webm", then a Segment whose top-level elements (SeekHead,
// Info, Tracks, Tags, Cues, Attachments, Clusters) are walked in order up to
// the first Cluster. Elements the SeekHead places after the clusters are
// reached with a seek; the clusters themselves are never read.
#ifndef KLARVO_PARSERS_MATROSKA_MATROSKA_PARSER_H
#define KLARVO_PARSERS_MATROSKA_MATROSKA_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "io/byte_reader.h"
#include "model/media_parser.h"
#include "parsers/matroska/ebml_element.h"
#include "parsers/matroska/matroska_values.h"

namespace klarvo {

class MatroskaParser final : public MediaParser {
 public:
  MatroskaParser(ByteReader* reader, PropertyStore* store);
  int32_t Parse() override;

  // No element larger than this is read into memory: the headers of a file
  // are a few kilobytes, and a larger element is skipped by seeking past it.
  static constexpr uint64_t kMaxElementRead = 1048576;
  // Bytes read from the source per open, in all.
  static constexpr uint64_t kMaxBytesRead = 3 * 1048576;
  // Reads are counted in windows of this size, the reader's block: the
  // elements in front of the first cluster nearly always fit into one.
  static constexpr uint32_t kWindowSize = 65536;
  // Top-level elements (and children of a cluster of unknown size) looked at
  // in the walk; without a SeekHead, Info and Tracks that follow clusters
  // are looked for this far.
  static constexpr int kMaxWalkElements = 4096;
  // SeekHead entries followed, over all SeekHeads.
  static constexpr size_t kMaxSeeks = 64;
  // Payloads are read into this much room on the stack of Parse (a larger
  // one, or one that no longer fits, into a block of its own): the Info,
  // Tracks and Tags of a file are a few kilobytes, with codec headers.
  static constexpr size_t kArenaSize = 8192;
  // Payloads that do not fit the arena are read into blocks of their own
  // up to this much in all; an Info or Tags element beyond that is read as
  // a stream, so that what an open holds stays bounded whatever the tags.
  static constexpr size_t kMaxLoadedBytes = 65536;
  // Attached files looked at for an image, and children of each.
  static constexpr int kMaxAttachments = 64;
  static constexpr int kMaxAttachmentFields = 16;

 private:
  // An element found in the file: its header and where its payload lies.
  struct FileElement {
    ebml::ElementHeader header;
    uint64_t position = 0;  // of the header
    uint64_t payload = 0;   // of the payload
    bool fits = false;      // the payload ends inside the parent
    // A header the reader's cache did not hold is read with the bytes after
    // it, the first of the payload among them (none when it was looked at
    // in place); the reader stood after them when the header was read.
    uint8_t read[ebml::kMaxHeaderLength];
    size_t readCount = 0;
  };
  // No initialisers: only the entries found are ever set and read.
  struct Seek {
    uint64_t id;
    uint64_t position;  // absolute
  };

  // Parse with the arena in place.
  int32_t ParseFile();

  bool ReadEbmlHeader(uint64_t* next);
  bool FindSegment(uint64_t position);
  uint64_t WalkSegment(uint64_t position, bool trustSeeks);
  // Skips the children of a cluster of unknown size; the position of the
  // top-level element that ends it, or 0 when none was found.
  uint64_t SkipUnknownCluster(uint64_t payload);
  // Handles one top-level element of the Segment.
  void VisitTopLevel(const FileElement& element);
  void FollowSeeks();
  void ReadSeekHead(const ebml::Element& seekHead);
  void ReadAttachments(const FileElement& attachments);
  bool AttachedFileIsImage(const FileElement& file);
  // The payload of element read into memory; false when it is too large,
  // does not fit its parent or cannot be read. The bytes stay until Parse
  // returns, unless released back to a mark taken before.
  bool LoadPayload(const FileElement& element, ebml::Element* loaded);
  size_t ArenaMark() const { return arena_used_; }
  void ReleaseTo(size_t mark) { arena_used_ = mark; }
  uint8_t* Allocate(size_t n);
  bool Visited(uint64_t position) const;
  void MarkVisited(uint64_t position);
  bool Sought(uint64_t id) const;

  // A header at position inside [.., end).
  bool ReadElementAt(uint64_t position, uint64_t end, FileElement* element);
  // How many of the n bytes at position the reads may reach: the reads of
  // an open move through windows of kWindowSize bytes, each counted in
  // full against kMaxBytesRead, and a position outside the current window
  // opens a new one there. 0 when none can be reached.
  size_t Reach(uint64_t position, size_t n);
  // Reads n bytes at position through the reader; the number delivered.
  size_t ReadAt(uint64_t position, uint8_t* destination, size_t n);
  bool SeekTo(uint64_t position);

  // The Info and Tags read as a stream (matroska_streamed.cpp), for an
  // element that does not fit what is left of the arena.
  void StreamInfo(const FileElement& info);
  void StreamTags(const FileElement& tags);
  matroska::Target StreamTargets(const FileElement& targets);
  // Keeps the value of a SimpleTag at the item level or the collection's.
  void StreamSimpleTag(const FileElement& simpleTag, bool item);
  // The next child of a master ending at end from *position, as an
  // ElementCursor meets it (a child of unknown size is given the rest).
  bool NextChild(uint64_t* position, uint64_t end, FileElement* child);
  // Reads the first bytes of field's payload, at most n; the number read.
  size_t ReadHead(const FileElement& field, uint8_t* room, size_t n);
  // A number field read into room (its size alone when it is longer).
  ebml::Element SmallField(const FileElement& field, uint8_t (&room)[8]);
  // Texts up to this many bytes are kept in the parser; a longer one is
  // kept as its place in the file.
  static constexpr size_t kKeptInPlace = 256;
  matroska::KeptText KeepText(const FileElement& field, char (&slot)[kKeptInPlace]);
  // A kept text's bytes: in place, or read from the file into *room.
  std::string_view LoadKept(const matroska::KeptText& text, std::unique_ptr<uint8_t[]>* room) {
    return text.inFile ? LoadKeptFromFile(text, room) : text.view();
  }
  std::string_view LoadKeptFromFile(const matroska::KeptText& text,
                                    std::unique_ptr<uint8_t[]>* room);
  // Whether an Info or Tags element is read as a stream: LoadPayload would
  // take it in, but neither the arena nor the room left for blocks holds it.
  bool ReadAsStream(const FileElement& element) const;

  void StoreProperties();

  ByteReader* reader_;
  PropertyStore* store_;
  uint64_t file_end_ = 0;
  uint64_t segment_start_ = 0;
  uint64_t segment_end_ = 0;
  uint32_t subtype_ = 0;

  bool have_window_ = false;
  uint64_t window_start_ = 0;
  size_t window_size_ = 0;
  uint64_t bytes_read_ = 0;
  int walked_ = 0;  // elements the walks looked at

  // Loaded payloads: the values read from them point into their bytes.
  uint8_t* arena_ = nullptr;  // kArenaSize bytes, while Parse runs
  size_t arena_used_ = 0;
  size_t loaded_bytes_ = 0;  // in blocks of their own
  std::vector<std::unique_ptr<uint8_t[]>> loaded_;

  // Positions of the top-level elements visited: a file has a handful, a
  // damaged one may have more.
  static constexpr size_t kVisitedInPlace = 16;
  uint64_t visited_[kVisitedInPlace];
  size_t visited_count_ = 0;
  std::vector<uint64_t> more_visited_;

  Seek seeks_[kMaxSeeks];
  size_t seek_count_ = 0;
  matroska::SegmentInfo info_;
  bool have_info_ = false;
  matroska::TrackSet tracks_;
  bool have_tracks_ = false;
  matroska::FileTags tags_;
  size_t tags_looked_ = 0;
  bool have_cues_ = false;
  bool have_cover_ = false;
  // Room for the short texts of elements read as a stream: one slot for
  // each text of the Info and each tag field of each level, so that what a
  // slot holds is only ever replaced by a value for the same place.
  static constexpr size_t kSlotInfoTitle = 0;
  static constexpr size_t kSlotMuxingApp = 1;
  static constexpr size_t kSlotWritingApp = 2;
  static constexpr size_t kSlotItemTags = 3;
  static constexpr size_t kSlotCollectionTags = kSlotItemTags + matroska::kTagFieldCount;
  static constexpr size_t kKeptSlots = kSlotCollectionTags + matroska::kTagFieldCount;
  char kept_[kKeptSlots][kKeptInPlace];
};

}  // namespace klarvo

#endif
