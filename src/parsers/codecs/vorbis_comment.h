// Vorbis comments: the tag block of Ogg Vorbis, Opus, Speex and Theora
// streams and of FLAC's VORBIS_COMMENT metadata block. A vendor string, a
// field count and that many fields, each a 32-bit little-endian length and
// then "NAME=value": names are ASCII and compared without regard to case,
// values are UTF-8.
#ifndef KLARVO_PARSERS_CODECS_VORBIS_COMMENT_H
#define KLARVO_PARSERS_CODECS_VORBIS_COMMENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/property_store.h"

namespace klarvo::codecs {

// Bytes of one value converted at most: a longer value is cut there (at the
// start of the UTF-8 sequence the limit falls in).
constexpr size_t kMaxCommentValueBytes = 64 * 1024;

// Reads the comment block of size bytes (what follows the packet's own
// signature: "\x03vorbis", "OpusTags", "\x81theora", or the metadata block
// header) and stores the tags it names: title, artist, album, genre, track
// (TRACKNUMBER, with TRACKTOTAL as "3/12" when the number has no total of
// its own), disc (DISCNUMBER and DISCTOTAL alike), date (DATE, else YEAR),
// comment (COMMENT, else DESCRIPTION), album artist, composer, copyright,
// encoder (ENCODER, else the vendor string) and a cover picture
// (METADATA_BLOCK_PICTURE or COVERART). Within the block the first field of
// a name counts; a tag the store already holds is kept, so the first block
// read gives each tag. A block cut short gives the fields that are whole,
// and a picture for a picture field whose name is whole. False, storing
// nothing, when the vendor string does not fit.
bool ReadVorbisComments(const uint8_t* data, size_t size, PropertyStore* store);

// The same block read as a stream, in pieces of any size: the reader keeps
// only what the tags it stores use (the vendor string and each value it may
// store, up to kMaxCommentValueBytes and the byte after, which tells where
// the cut falls), so a block of any length costs the few values it keeps.
// The bytes of a value it does not keep (a picture, lyrics past the limit, a
// field without a meaning here) need not be handed to it at all: Skippable
// says how many of the bytes that follow it would only count, and Skip
// passes over them. Finish stores what ReadVorbisComments would store for
// the bytes seen.
class VorbisCommentReader {
 public:
  // A slot for each field meaning, one of which (the picture's, which
  // keeps no value) holds the vendor string.
  static constexpr size_t kSlots = 17;

  VorbisCommentReader();

  // Values of the tags held lets the reader keep no value for a tag held
  // there: a tag the store holds when the block is stored is kept (the
  // store only grows, so what it holds now it holds then).
  void SkipTagsHeldBy(const PropertyStore* held) { held_ = held; }
  // The next size bytes of the block.
  void Feed(const uint8_t* data, size_t size);
  // Passes over the next size bytes of the block, at most Skippable().
  void Skip(size_t size);
  // How many of the bytes that follow would only be counted.
  size_t Skippable() const;
  // Bytes of the block seen so far, fed or skipped.
  size_t Seen() const { return seen_; }
  // Ends the block there: stores its tags as ReadVorbisComments does, and
  // frees what was kept. False, storing nothing, when the vendor string
  // does not fit.
  bool Finish(PropertyStore* store);

 private:
  enum class Step { kVendorLength, kVendor, kCount, kFieldLength, kName, kValue, kPass, kDone };
  void StartField();
  void EndField();
  void NameByte(uint8_t byte);
  // Whether a value for slot can still be stored.
  bool Wanted(size_t slot) const;
  // Frees the bytes kept for slot.
  void Drop(size_t slot);
  // The text of the value in slot, which is set.
  std::u16string Text(size_t slot) const;
  void StoreAll(PropertyStore* store);
  // Stores the value of slot, else of its alternative (kSlots for none),
  // under id unless the store holds id; both values go then.
  void StoreOne(PropertyStore* store, PropertyId id, size_t slot, size_t alternative = kSlots);
  void StoreNumber(PropertyStore* store, PropertyId id, size_t number, size_t total);

  const PropertyStore* held_ = nullptr;
  Step step_ = Step::kVendorLength;
  size_t seen_ = 0;
  // The length or count being read, and how many of its bytes are in.
  uint8_t number_[4] = {};
  size_t number_bytes_ = 0;
  uint32_t count_ = 0;
  uint32_t fields_read_ = 0;
  // The field or vendor string being read: bytes of it left, the name
  // gathered so far, and the slot its value is kept in.
  size_t left_ = 0;
  size_t value_length_ = 0;
  uint8_t name_[24] = {};
  size_t name_length_ = 0;
  size_t slot_ = 0;
  bool vendor_whole_ = false;
  bool picture_ = false;
  // Kept values: the first bytes of each (up to the limit and one more),
  // their full length, and whether the value is set (whole, and not empty).
  // A long value whose text takes fewer bytes than it does is kept as that
  // text instead.
  std::vector<uint8_t> values_[kSlots];
  std::u16string texts_[kSlots];
  bool converted_[kSlots] = {};
  size_t lengths_[kSlots] = {};
  bool set_[kSlots] = {};
};

}  // namespace klarvo::codecs

#endif
