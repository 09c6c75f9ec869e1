#include "parsers/quicktime/movie_tags.h"

#include <string>

#include "model/fourcc.h"
#include "model/property_ids.h"
#include "parsers/mpeg_audio/id3_tables.h"
#include "parsers/quicktime/bounded_bytes.h"
#include "platform/text.h"

namespace klarvo {
namespace {

// The copyright sign that starts Apple's item and text atom types.
constexpr char kC = '\xA9';

constexpr uint32_t kFourccData = Fourcc("data");
constexpr uint32_t kFourccGnre = Fourcc("gnre");
constexpr uint32_t kFourccTrkn = Fourcc("trkn");
constexpr uint32_t kFourccDisk = Fourcc("disk");
constexpr uint32_t kFourccCovr = Fourcc("covr");

// How an item's value is stored.
enum class ItemKind {
  kText,    // text, as its data box's type says
  kGenre,   // a 16-bit ID3v1 genre number plus one
  kNumber,  // 16-bit number and total after two bytes: "3/12"
  kCover,   // a picture: only its presence is stored
};

struct ItemRow {
  uint32_t type;
  PropertyId id;
  ItemKind kind;
};

constexpr ItemRow kListItems[] = {
    {Fourcc(kC, 'n', 'a', 'm'), prop::kTitle, ItemKind::kText},     // title
    {Fourcc(kC, 'A', 'R', 'T'), prop::kAuthor, ItemKind::kText},    // artist
    {Fourcc(kC, 'a', 'l', 'b'), prop::kAlbum, ItemKind::kText},     // album
    {Fourcc(kC, 'g', 'e', 'n'), prop::kGenre, ItemKind::kText},     // genre as text
    {kFourccGnre, prop::kGenre, ItemKind::kGenre},                  // genre as a number
    {kFourccTrkn, prop::kTrack, ItemKind::kNumber},                 // track and total
    {kFourccDisk, prop::kDisc, ItemKind::kNumber},                  // disc and total
    {Fourcc(kC, 'd', 'a', 'y'), prop::kDate, ItemKind::kText},      // date
    {Fourcc(kC, 'c', 'm', 't'), prop::kComment, ItemKind::kText},   // comment
    {Fourcc("aART"), prop::kAlbumArtist, ItemKind::kText},          // album artist
    {Fourcc(kC, 'w', 'r', 't'), prop::kComposer, ItemKind::kText},  // composer
    {Fourcc("cprt"), prop::kCopyright, ItemKind::kText},            // copyright
    {Fourcc(kC, 't', 'o', 'o'), prop::kEncoder, ItemKind::kText},   // encoding tool
    {kFourccCovr, prop::kHasCoverArt, ItemKind::kCover},            // cover art
};

// QuickTime's text atoms in the movie's user data.
struct TextRow {
  uint32_t type;
  PropertyId id;
};

constexpr TextRow kUserDataTexts[] = {
    {Fourcc(kC, 'n', 'a', 'm'), prop::kTitle},      // name
    {Fourcc(kC, 'A', 'R', 'T'), prop::kAuthor},     // artist
    {Fourcc(kC, 'a', 'l', 'b'), prop::kAlbum},      // album
    {Fourcc(kC, 'g', 'e', 'n'), prop::kGenre},      // genre
    {Fourcc(kC, 'd', 'a', 'y'), prop::kDate},       // date
    {Fourcc(kC, 'c', 'm', 't'), prop::kComment},    // comment
    {Fourcc(kC, 'w', 'r', 't'), prop::kComposer},   // composer
    {Fourcc(kC, 'c', 'p', 'y'), prop::kCopyright},  // copyright
    {Fourcc(kC, 't', 'o', 'o'), prop::kEncoder},    // encoding tool
    {Fourcc(kC, 's', 'w', 'r'), prop::kEncoder},    // the software that wrote the movie
};

// Well-known data types of a 'data' box.
constexpr uint32_t kDataUtf8 = 1;
constexpr uint32_t kDataUtf16 = 2;
constexpr uint32_t kDataTypeMask = 0x00FFFFFF;

// Tag values are read into the walk's own room up to this size: titles,
// names and dates fit.
constexpr uint32_t kInlineTagBytes = 256;
using TagBytes = BoundedBytes<kInlineTagBytes>;
// Single-byte text shorter than this is converted without an allocation.
constexpr uint32_t kShortText = kInlineTagBytes + 1;

// Language codes below this are Macintosh language codes, whose text is in
// a Macintosh single-byte encoding; from it on they are packed ISO 639-2
// codes, whose text is UTF-8.
constexpr uint16_t kFirstPackedLanguage = 0x400;

const ItemRow* FindItem(uint32_t type) {
  for (const ItemRow& row : kListItems) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

const TextRow* FindText(uint32_t type) {
  for (const TextRow& row : kUserDataTexts) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// Big-endian UTF-16 up to its first NUL.
std::u16string Utf16BEToText(const uint8_t* bytes, uint32_t size) {
  std::u16string text;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(LoadU16BE(bytes + i));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The decimal digits of a 16-bit number at out, which has room for five;
// the number of digits.
size_t DecimalText(uint16_t number, char16_t* out) {
  char16_t digits[5];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + number % 10);
    number = static_cast<uint16_t>(number / 10);
  } while (number != 0);
  for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// A number and its total as the tag writes them: "3", or "3/12".
void SetNumberText(PropertyStore* store, PropertyId id, uint16_t number, uint16_t total) {
  char16_t text[5 + 1 + 5];
  size_t length = DecimalText(number, text);
  if (total != 0) {
    text[length++] = u'/';
    length += DecimalText(total, text + length);
  }
  store->SetString(id, text, length);
}

}  // namespace

bool IsListItemType(uint32_t type) { return FindItem(type) != nullptr; }

void ReadListItem(ByteReader* reader, uint32_t type, PropertyStore* store) {
  const ItemRow* row = FindItem(type);
  if (row == nullptr) return;
  // The first 'data' box: size, type, data type (version and flags), locale.
  uint8_t header[16] = {};
  while (reader->ReadExact(header, sizeof header)) {
    const uint32_t size = LoadU32BE(header);
    if (size < sizeof header) return;
    if (LoadU32BE(header + 4) != kFourccData) {
      if (!reader->Skip(static_cast<int64_t>(size) - static_cast<int64_t>(sizeof header))) return;
      continue;
    }
    const uint32_t dataType = LoadU32BE(header + 8) & kDataTypeMask;
    const uint32_t length = size - static_cast<uint32_t>(sizeof header);
    if (row->kind == ItemKind::kCover) {
      store->SetInt32(row->id, 1);
      return;
    }
    TagBytes value;
    if (!value.Read(reader, length < kMaxTagValueBytes ? length : kMaxTagValueBytes)) return;
    const uint8_t* bytes = value.data();
    const uint32_t got = value.size();
    switch (row->kind) {
      case ItemKind::kText:
        if (dataType == kDataUtf8) {
          store->SetString(row->id, platform::Utf8ToUtf16(bytes, got));
        } else if (dataType == kDataUtf16) {
          store->SetString(row->id, Utf16BEToText(bytes, got));
        }
        break;
      case ItemKind::kGenre:
        if (got >= 2) {
          const uint16_t number = LoadU16BE(bytes);
          if (number >= 1 && number <= kId3GenreCount) {
            store->SetString(row->id, Id3Genres[number - 1]);
          }
        }
        break;
      case ItemKind::kNumber:
        if (got >= 6) SetNumberText(store, row->id, LoadU16BE(bytes + 2), LoadU16BE(bytes + 4));
        break;
      case ItemKind::kCover: break;
    }
    return;
  }
}

bool IsUserDataTextType(uint32_t type) { return FindText(type) != nullptr; }

void ReadUserDataText(ByteReader* reader, uint32_t type, PropertyStore* store) {
  const TextRow* row = FindText(type);
  if (row == nullptr) return;
  uint16_t length = 0;
  uint16_t language = 0;
  if (!reader->ReadU16BEExact(&length) || !reader->ReadU16BEExact(&language)) return;
  // A 16-bit length never exceeds the cap on tag values.
  TagBytes text;
  if (!text.Read(reader, length)) return;
  const auto* bytes = text.data();
  const uint32_t got = text.size();
  if (language >= kFirstPackedLanguage) {
    store->SetString(row->id, platform::Utf8ToUtf16(bytes, got));
  } else if (got < kShortText) {
    // One unit a byte, and the NUL.
    char16_t units[kShortText];
    const size_t n =
        platform::AnsiToUtf16(reinterpret_cast<const char*>(bytes), got, units, kShortText);
    store->SetString(row->id, units, n);
  } else {
    store->SetString(row->id, platform::AnsiToUtf16(reinterpret_cast<const char*>(bytes), got));
  }
}

}  // namespace klarvo
