#include "parsers/codecs/vorbis_comment.h"

#include <cstring>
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

// The bytes of a value in the block, cut at kMaxCommentValueBytes: at the
// start of the UTF-8 sequence the limit falls in, so that no sequence is
// split. Nothing when the value converts to no text (it is empty, or
// starts with a NUL byte, where conversion ends).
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

ValueBytes CutValue(const uint8_t* value, size_t length) {
  if (length > kMaxCommentValueBytes) {
    length = kMaxCommentValueBytes;
    while (length > 0 && (value[length] & 0xC0) == 0x80) --length;
  }
  if (length == 0 || value[0] == 0) return {};
  return {value, length};
}

// The fields are kept as bytes of the block, and converted to text only for
// the tags the store does not hold yet.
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
