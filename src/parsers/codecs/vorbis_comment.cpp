#include "parsers/codecs/vorbis_comment.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "io/byte_reader.h"
#include "model/property_ids.h"
#include "platform/text.h"

namespace klarvo::codecs {
namespace {

constexpr size_t kLengthSize = 4;

// What a field name stands for. Several names can share one meaning.
enum Field {
  kTitle,
  kArtist,
  kAlbum,
  kGenre,
  kTrackNumber,
  kTrackTotal,
  kDiscNumber,
  kDiscTotal,
  kDate,
  kYear,
  kComment,
  kDescription,
  kAlbumArtist,
  kComposer,
  kCopyright,
  kEncoder,
  kPicture,
  kFieldCount
};

struct FieldName {
  std::string_view name;
  Field field;
};

constexpr FieldName kFieldNames[] = {
    {"TITLE", kTitle},
    {"ARTIST", kArtist},
    {"ALBUM", kAlbum},
    {"GENRE", kGenre},
    {"TRACKNUMBER", kTrackNumber},
    {"TRACKTOTAL", kTrackTotal},
    {"TOTALTRACKS", kTrackTotal},
    {"DISCNUMBER", kDiscNumber},
    {"DISCTOTAL", kDiscTotal},
    {"TOTALDISCS", kDiscTotal},
    {"DATE", kDate},
    {"YEAR", kYear},
    {"COMMENT", kComment},
    {"DESCRIPTION", kDescription},
    {"ALBUMARTIST", kAlbumArtist},
    {"ALBUM ARTIST", kAlbumArtist},
    {"ALBUM_ARTIST", kAlbumArtist},
    {"COMPOSER", kComposer},
    {"COPYRIGHT", kCopyright},
    {"ENCODER", kEncoder},
    {"METADATA_BLOCK_PICTURE", kPicture},  // a base64 FLAC picture block
    {"COVERART", kPicture},                // the older base64 image field
};

char AsciiUpper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// The field a name stands for; kFieldCount for a name without a meaning here.
Field LookupField(const uint8_t* name, size_t length) {
  for (const FieldName& entry : kFieldNames) {
    if (entry.name.size() != length) continue;
    size_t i = 0;
    while (i < length && AsciiUpper(name[i]) == entry.name[i]) ++i;
    if (i == length) return entry.field;
  }
  return kFieldCount;
}

// The bytes of a value, cut at kMaxCommentValueBytes: at the start of the
// UTF-8 sequence the limit falls in, so that no sequence is split. Nothing
// when the value converts to no text (it is empty, or starts with a NUL
// byte, where conversion ends).
struct ValueBytes {
  const uint8_t* bytes = nullptr;
  size_t length = 0;

  explicit operator bool() const { return bytes != nullptr; }
  std::u16string Text() const { return platform::Utf8ToUtf16(bytes, length); }
};

// ASCII values (nearly all of them) are widened on the stack; any other is
// decoded as UTF-8 into a string of its own.
constexpr size_t kAsciiValueUnits = 256;

void SetText(PropertyStore* store, PropertyId id, ValueBytes value) {
  char16_t units[kAsciiValueUnits];
  const size_t room = value.length < kAsciiValueUnits ? value.length : kAsciiValueUnits;
  size_t n = 0;
  while (n < room && value.bytes[n] != 0 && value.bytes[n] < 0x80) {
    units[n] = value.bytes[n];
    ++n;
  }
  // The text ends at the value's end or at a NUL byte, as its decoding does.
  if (n == value.length || (n < room && value.bytes[n] == 0)) {
    store->SetString(id, units, n);
  } else {
    store->SetString(id, value.Text());
  }
}

// The length a value of length bytes, whose first kept bytes are at value
// (the limit's worth and one more when it is longer), is cut to.
size_t CutLength(const uint8_t* value, size_t length) {
  if (length > kMaxCommentValueBytes) {
    length = kMaxCommentValueBytes;
    while (length > 0 && (value[length] & 0xC0) == 0x80) --length;
  }
  return length;
}

// UTF-8 text is converted in pieces of about this many bytes, each ending
// before a byte that starts a sequence (or after three continuation bytes,
// which no sequence spans): the pieces convert to exactly what the whole
// converts to, and the text is built at its own size rather than at the
// conversion's worst case of one unit a byte.
constexpr size_t kConversionPiece = 4096;

// Where the piece that begins at at ends.
size_t PieceEnd(const uint8_t* bytes, size_t length, size_t at) {
  if (length - at <= kConversionPiece) return length;
  auto continuation = [&](size_t i) { return (bytes[i] & 0xC0) == 0x80; };
  const size_t end = at + kConversionPiece;
  size_t cut = end;
  for (int back = 0; back < 3 && continuation(cut); ++back) --cut;
  // Four continuation bytes: a sequence that starts before them ends
  // before the last, and none starts among them.
  return continuation(cut) ? end : cut;
}

// Calls piece(text) for the text of each piece, up to the first NUL.
template <typename Piece>
void ConvertInPieces(const uint8_t* bytes, size_t length, Piece piece) {
  for (size_t at = 0; at < length;) {
    const size_t end = PieceEnd(bytes, length, at);
    piece(platform::Utf8ToUtf16(bytes + at, end - at));
    if (std::memchr(bytes + at, 0, end - at) != nullptr) return;
    at = end;
  }
}

size_t TextUnits(const uint8_t* bytes, size_t length) {
  size_t units = 0;
  ConvertInPieces(bytes, length, [&](const std::u16string& text) { units += text.size(); });
  return units;
}

std::u16string Utf8ToUtf16Exactly(const uint8_t* bytes, size_t length) {
  std::u16string text;
  text.reserve(TextUnits(bytes, length));
  ConvertInPieces(bytes, length, [&](const std::u16string& piece) { text += piece; });
  return text;
}

// The vendor string is kept in the slot a picture field would have: a
// picture keeps no value.
constexpr size_t kVendorSlot = kPicture;
static_assert(VorbisCommentReader::kSlots == kFieldCount, "a slot for each meaning");
// Bytes kept of a value: the limit's worth, and the byte after it.
constexpr size_t kKeptValueBytes = kMaxCommentValueBytes + 1;
// A value longer than this that is not ASCII is converted once it is whole,
// and kept so when its text is the smaller (three-byte sequences take two).
constexpr size_t kConvertedValueBytes = 1024;
// Field names longer than the longest with a meaning are not gathered.
constexpr size_t kLongestName = 22;  // METADATA_BLOCK_PICTURE

// A value that has an alternative ranking above it (DATE above YEAR,
// COMMENT above DESCRIPTION, ENCODER above the vendor string): the slot of
// that alternative, or kFieldCount.
size_t Superior(size_t slot) {
  switch (slot) {
    case kYear: return kDate;
    case kDescription: return kComment;
    case kVendorSlot: return kEncoder;
    default: return kFieldCount;
  }
}

// The tag each slot's value goes to.
struct SlotTag {
  size_t slot;
  PropertyId id;
};

// In slot order.
constexpr SlotTag kSlotTags[] = {
    {kTitle, prop::kTitle},
    {kArtist, prop::kAuthor},
    {kAlbum, prop::kAlbum},
    {kGenre, prop::kGenre},
    {kTrackNumber, prop::kTrack},
    {kTrackTotal, prop::kTrack},
    {kDiscNumber, prop::kDisc},
    {kDiscTotal, prop::kDisc},
    {kDate, prop::kDate},
    {kYear, prop::kDate},
    {kComment, prop::kComment},
    {kDescription, prop::kComment},
    {kAlbumArtist, prop::kAlbumArtist},
    {kComposer, prop::kComposer},
    {kCopyright, prop::kCopyright},
    {kEncoder, prop::kEncoder},
    {kVendorSlot, prop::kEncoder},
};
constexpr bool InSlotOrder() {
  for (size_t i = 0; i < sizeof kSlotTags / sizeof kSlotTags[0]; ++i) {
    if (kSlotTags[i].slot != i) return false;
  }
  return sizeof kSlotTags / sizeof kSlotTags[0] == kFieldCount;
}
static_assert(InSlotOrder(), "a tag for each slot, in slot order");

ValueBytes CutValue(const uint8_t* value, size_t length) {
  length = CutLength(value, length);
  if (length == 0 || value[0] == 0) return {};
  return {value, length};
}

// A block in memory is read in place: the fields are kept as bytes of the
// block, and converted to text only for the tags the store does not hold yet.
class CommentFields {
 public:
  void Add(Field field, const uint8_t* value, size_t length) {
    if (!values_[field]) values_[field] = CutValue(value, length);
  }
  void AddPicture() { picture_ = true; }

  void Store(ValueBytes vendor, PropertyStore* store) const {
    StoreOne(store, prop::kTitle, values_[kTitle]);
    StoreOne(store, prop::kAuthor, values_[kArtist]);
    StoreOne(store, prop::kAlbum, values_[kAlbum]);
    StoreOne(store, prop::kGenre, values_[kGenre]);
    StoreNumber(store, prop::kTrack, values_[kTrackNumber], values_[kTrackTotal]);
    StoreNumber(store, prop::kDisc, values_[kDiscNumber], values_[kDiscTotal]);
    StoreOne(store, prop::kDate, values_[kDate] ? values_[kDate] : values_[kYear]);
    StoreOne(store, prop::kComment, values_[kComment] ? values_[kComment] : values_[kDescription]);
    StoreOne(store, prop::kAlbumArtist, values_[kAlbumArtist]);
    StoreOne(store, prop::kComposer, values_[kComposer]);
    StoreOne(store, prop::kCopyright, values_[kCopyright]);
    StoreOne(store, prop::kEncoder, values_[kEncoder] ? values_[kEncoder] : vendor);
    if (picture_ && store->Lookup(prop::kHasCoverArt) == nullptr) {
      store->SetInt32(prop::kHasCoverArt, 1);
    }
  }

 private:
  static void StoreOne(PropertyStore* store, PropertyId id, ValueBytes value) {
    if (value && store->Lookup(id) == nullptr) SetText(store, id, value);
  }
  // A number with its total ("3" and "12" give "3/12"), unless the number
  // has one of its own or there is no total.
  static void StoreNumber(PropertyStore* store, PropertyId id, ValueBytes number,
                          ValueBytes total) {
    if (!number || store->Lookup(id) != nullptr) return;
    std::u16string text = number.Text();
    if (total && text.find(u'/') == std::u16string::npos) text += u"/" + total.Text();
    store->SetString(id, text);
  }

  ValueBytes values_[kFieldCount];
  bool picture_ = false;
};

}  // namespace

VorbisCommentReader::VorbisCommentReader() = default;

bool VorbisCommentReader::Wanted(size_t slot) const {
  const size_t superior = Superior(slot);
  if (set_[slot] || (superior != kFieldCount && set_[superior])) return false;
  return held_ == nullptr || held_->Lookup(kSlotTags[slot].id) == nullptr;
}

size_t VorbisCommentReader::Skippable() const {
  switch (step_) {
    case Step::kVendor:
    case Step::kValue: {
      // Once the kept part of the value is full, its other bytes only count.
      const size_t kept = values_[slot_].size();
      const size_t keep = Wanted(slot_) ? std::min(value_length_, kKeptValueBytes) : 0;
      return kept >= keep ? left_ : 0;
    }
    case Step::kPass: return left_;
    case Step::kDone: return std::numeric_limits<size_t>::max();
    default: return 0;
  }
}

void VorbisCommentReader::Skip(size_t size) {
  seen_ += size;
  if (step_ == Step::kDone) return;
  left_ -= size;
  if (left_ == 0) EndField();
}

void VorbisCommentReader::StartField() {
  if (fields_read_ == count_) {
    step_ = Step::kDone;
    return;
  }
  step_ = Step::kFieldLength;
  number_bytes_ = 0;
}

void VorbisCommentReader::EndField() {
  if (step_ == Step::kVendor || step_ == Step::kValue) {
    // The value is whole: it is set unless it converts to no text.
    std::vector<uint8_t>& value = values_[slot_];
    const size_t length = value.empty() ? 0 : CutLength(value.data(), value_length_);
    if (length == 0 || value[0] == 0 || !Wanted(slot_)) {
      std::vector<uint8_t>().swap(value);
    } else {
      value.resize(length);
      set_[slot_] = true;
      lengths_[slot_] = length;
      if (length > kConvertedValueBytes &&
          std::any_of(value.begin(), value.end(), [](uint8_t b) { return b >= 0x80; })) {
        if (TextUnits(value.data(), length) * sizeof(char16_t) < length) {
          texts_[slot_] = Utf8ToUtf16Exactly(value.data(), length);
          converted_[slot_] = true;
          std::vector<uint8_t>().swap(value);
        }
      }
      // The alternative it ranks above is never stored now.
      for (size_t other = 0; other < kSlots; ++other) {
        if (Superior(other) == slot_) Drop(other);
      }
    }
  }
  if (step_ == Step::kVendor) {
    vendor_whole_ = true;
    step_ = Step::kCount;
    number_bytes_ = 0;
    return;
  }
  ++fields_read_;
  StartField();
}

void VorbisCommentReader::Feed(const uint8_t* data, size_t size) {
  seen_ += size;
  while (size != 0) {
    switch (step_) {
      case Step::kVendorLength:
      case Step::kCount:
      case Step::kFieldLength: {
        const size_t take = std::min(size, kLengthSize - number_bytes_);
        std::memcpy(number_ + number_bytes_, data, take);
        number_bytes_ += take;
        data += take;
        size -= take;
        if (number_bytes_ < kLengthSize) break;
        const uint32_t number = LoadU32LE(number_);
        if (step_ == Step::kCount) {
          count_ = number;
          StartField();
          break;
        }
        left_ = number;
        if (step_ == Step::kVendorLength) {
          step_ = Step::kVendor;
          slot_ = kVendorSlot;
          value_length_ = number;
        } else {
          step_ = Step::kName;
          name_length_ = 0;
        }
        if (left_ == 0) EndField();
        break;
      }
      case Step::kName: {
        // The name runs to the first '='.
        const size_t room = kLongestName + 1 - name_length_;
        const size_t look = std::min({size, left_, room});
        const void* equals = std::memchr(data, '=', look);
        const size_t name_bytes =
            equals != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(equals) - data)
                              : look;
        std::memcpy(name_ + name_length_, data, std::min(name_bytes, room));
        name_length_ += name_bytes;
        const size_t used = equals != nullptr ? name_bytes + 1 : name_bytes;
        data += used;
        size -= used;
        left_ -= used;
        if (equals != nullptr) {
          const Field meaning = LookupField(name_, name_length_);
          value_length_ = left_;
          slot_ = meaning;
          if (meaning == kPicture) picture_ = true;
          step_ = meaning != kFieldCount && meaning != kPicture && Wanted(meaning) ? Step::kValue
                                                                                   : Step::kPass;
        } else if (name_length_ > kLongestName) {
          step_ = Step::kPass;  // a name without a meaning here
        }
        if (left_ == 0) EndField();
        break;
      }
      case Step::kVendor:
      case Step::kValue: {
        const size_t take = std::min(size, left_);
        std::vector<uint8_t>& value = values_[slot_];
        const size_t keep_limit = Wanted(slot_) ? std::min(value_length_, kKeptValueBytes) : 0;
        const size_t keep = std::min(take, keep_limit - std::min(keep_limit, value.size()));
        if (keep != 0) {
          if (value.capacity() - value.size() < keep) {
            value.reserve(
                std::min(keep_limit, std::max(2 * value.capacity(), value.size() + keep)));
          }
          value.insert(value.end(), data, data + keep);
        }
        data += take;
        size -= take;
        left_ -= take;
        if (left_ == 0) EndField();
        break;
      }
      case Step::kPass: {
        const size_t take = std::min(size, left_);
        data += take;
        size -= take;
        left_ -= take;
        if (left_ == 0) EndField();
        break;
      }
      case Step::kDone: size = 0; break;
    }
  }
}

bool VorbisCommentReader::Finish(PropertyStore* store) {
  // A field cut short by the block's end is not whole: its bytes go.
  if ((step_ == Step::kValue || step_ == Step::kVendor) && !set_[slot_]) {
    Drop(slot_);
  }
  const bool read = vendor_whole_;
  if (read) StoreAll(store);
  for (size_t slot = 0; slot < kSlots; ++slot) Drop(slot);
  return read;
}

void VorbisCommentReader::Drop(size_t slot) {
  std::vector<uint8_t>().swap(values_[slot]);
  std::u16string().swap(texts_[slot]);
  set_[slot] = false;
  converted_[slot] = false;
}

std::u16string VorbisCommentReader::Text(size_t slot) const {
  if (converted_[slot]) return texts_[slot];
  return ValueBytes{values_[slot].data(), lengths_[slot]}.Text();
}

void VorbisCommentReader::StoreOne(PropertyStore* store, PropertyId id, size_t slot,
                                   size_t alternative) {
  const size_t use = set_[slot] || alternative == kSlots ? slot : alternative;
  if (set_[use] && store->Lookup(id) == nullptr) {
    if (converted_[use]) {
      store->SetString(id, texts_[use]);
    } else if (lengths_[use] <= kAsciiValueUnits) {
      SetText(store, id, {values_[use].data(), lengths_[use]});
    } else {
      // The bytes go before the store takes its copy of the text.
      std::u16string text = ValueBytes{values_[use].data(), lengths_[use]}.Text();
      std::vector<uint8_t>().swap(values_[use]);
      store->SetString(id, text);
    }
  }
  // Each value goes once it is stored: the store's copy is what stays.
  Drop(slot);
  if (alternative != kSlots) Drop(alternative);
}

void VorbisCommentReader::StoreNumber(PropertyStore* store, PropertyId id, size_t number,
                                      size_t total) {
  // A number with its total ("3" and "12" give "3/12"), unless the number
  // has one of its own or there is no total.
  if (set_[number] && store->Lookup(id) == nullptr) {
    std::u16string text = Text(number);
    if (set_[total] && text.find(u'/') == std::u16string::npos) text += u"/" + Text(total);
    store->SetString(id, text);
  }
  Drop(number);
  Drop(total);
}

void VorbisCommentReader::StoreAll(PropertyStore* store) {
  // What cannot be stored goes first: a total without its number, and the
  // values of tags the store holds already.
  if (!set_[kTrackNumber]) Drop(kTrackTotal);
  if (!set_[kDiscNumber]) Drop(kDiscTotal);
  for (const SlotTag& tag : kSlotTags) {
    if (store->Lookup(tag.id) != nullptr) Drop(tag.slot);
  }
  StoreOne(store, prop::kTitle, kTitle);
  StoreOne(store, prop::kAuthor, kArtist);
  StoreOne(store, prop::kAlbum, kAlbum);
  StoreOne(store, prop::kGenre, kGenre);
  StoreNumber(store, prop::kTrack, kTrackNumber, kTrackTotal);
  StoreNumber(store, prop::kDisc, kDiscNumber, kDiscTotal);
  StoreOne(store, prop::kDate, kDate, kYear);
  StoreOne(store, prop::kComment, kComment, kDescription);
  StoreOne(store, prop::kAlbumArtist, kAlbumArtist);
  StoreOne(store, prop::kComposer, kComposer);
  StoreOne(store, prop::kCopyright, kCopyright);
  StoreOne(store, prop::kEncoder, kEncoder, kVendorSlot);
  if (picture_ && store->Lookup(prop::kHasCoverArt) == nullptr) {
    store->SetInt32(prop::kHasCoverArt, 1);
  }
}

bool ReadVorbisComments(const uint8_t* data, size_t size, PropertyStore* store) {
  if (size < kLengthSize) return false;
  uint32_t vendor_length = LoadU32LE(data);
  if (vendor_length > size - kLengthSize) return false;
  ValueBytes vendor = CutValue(data + kLengthSize, vendor_length);
  size_t pos = kLengthSize + vendor_length;

  CommentFields fields;
  uint32_t count = size - pos >= kLengthSize ? LoadU32LE(data + pos) : 0;
  pos += kLengthSize;
  // Every field takes at least its length, so the count never drives the
  // loop past the block.
  for (uint32_t i = 0; i < count && pos <= size && size - pos >= kLengthSize; ++i) {
    uint32_t length = LoadU32LE(data + pos);
    pos += kLengthSize;
    const uint8_t* field = data + pos;
    bool whole = length <= size - pos;
    size_t visible = whole ? length : size - pos;
    const void* equals = std::memchr(field, '=', visible);
    if (equals != nullptr) {
      size_t name_length = static_cast<size_t>(static_cast<const uint8_t*>(equals) - field);
      Field meaning = LookupField(field, name_length);
      if (meaning == kPicture) {
        fields.AddPicture();
      } else if (meaning != kFieldCount && whole) {
        fields.Add(meaning, field + name_length + 1, length - name_length - 1);
      }
    }
    if (!whole) break;
    pos += length;
  }
  fields.Store(vendor, store);
  return true;
}

}  // namespace klarvo::codecs
