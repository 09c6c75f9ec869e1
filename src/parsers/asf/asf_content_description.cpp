// The two ASF objects that carry descriptive text: the Content Description
// object (five fixed strings) and the Extended Content Description object
// (named attributes).
#include <cstdint>
#include <iterator>
#include <string>

#include "model/tag_text.h"
#include "parsers/asf/asf_parser.h"

namespace klarvo {
namespace {

// No cap beyond the 16-bit length field itself.
constexpr size_t kWholeText = SIZE_MAX;
// Extended attribute texts are kept up to the tag value limit.
constexpr size_t kTagTextUnits = kMaxTagValueBytes / 2;

// Value data types of an extended content descriptor.
constexpr uint16_t kDescriptorTypeString = 0;  // UTF-16 text
constexpr uint16_t kDescriptorTypeBytes = 1;   // a byte array (WM/Picture)
constexpr uint16_t kDescriptorTypeDword = 3;   // 32-bit number
constexpr uint16_t kDescriptorTypeQword = 4;   // 64-bit number
constexpr uint16_t kDescriptorTypeWord = 5;    // 16-bit number

// Attributes taken from the extended object, their names compared without
// regard to case. Each must hold text, except the track number, which
// writers store either as text or as a number (kept as its decimal text).
struct Attribute {
  const char16_t* name;
  PropertyId id;
  bool number_allowed = false;
  size_t name_length = std::char_traits<char16_t>::length(name);
};
constexpr Attribute kAttributes[] = {
    {u"WM/Genre", prop::kGenre},               // genre
    {u"WM/AlbumTitle", prop::kAlbum},          // album
    {u"WM/TrackNumber", prop::kTrack, true},   // track, as text or a number
    {u"WM/PartOfSet", prop::kDisc},            // disc
    {u"WM/Year", prop::kDate},                 // year
    {u"date", prop::kDate},                    // ffmpeg's name for the year
    {u"Description", prop::kComment},          // ffmpeg's name for the comment
    {u"WM/AlbumArtist", prop::kAlbumArtist},   // album artist
    {u"WM/Composer", prop::kComposer},         // composer
    {u"WM/EncodingSettings", prop::kEncoder},  // encoder
    {u"WM/Picture", prop::kHasCoverArt},       // any value: a picture is there
};

// Room for the decimal text of any 64-bit number.
constexpr size_t kDecimalDigits = 20;

// Writes the decimal digits of value to the end of buffer; the first digit.
char16_t* DecimalText(uint64_t value, char16_t (&buffer)[kDecimalDigits]) {
  char16_t* first = std::end(buffer);
  do {
    *--first = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return first;
}

// Whether the length UTF-16 units stored (little-endian) at stored are b's
// once ASCII capitals are folded to small letters.
bool SameIgnoringAsciiCase(const uint8_t* stored, const char16_t* b, size_t length) {
  auto fold = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? c + 32 : c; };
  for (size_t i = 0; i < length; ++i) {
    if (fold(LoadU16LE(stored + 2 * i)) != fold(b[i])) return false;
  }
  return true;
}

// The attribute named by the length units stored at name, or null. Names
// are compared without regard to ASCII case, which keeps their length: a
// name of another length never matches.
const Attribute* FindAttribute(const uint8_t* name, size_t length) {
  for (const Attribute& attribute : kAttributes) {
    if (attribute.name_length == length && SameIgnoringAsciiCase(name, attribute.name, length)) {
      return &attribute;
    }
  }
  return nullptr;
}

}  // namespace

void AsfParser::ReadContentDescription(uint64_t /*size*/) {
  uint16_t title_length = reader_->ReadU16LE();
  uint16_t author_length = reader_->ReadU16LE();
  uint16_t copyright_length = reader_->ReadU16LE();
  uint16_t description_length = reader_->ReadU16LE();
  uint16_t rating_length = reader_->ReadU16LE();
  // Title and author are stored even when empty; the others when they say
  // something. The rating is read past and dropped.
  text_.clear();
  ReadText(title_length, kWholeText, &text_);
  store_->SetString(prop::kTitle, text_);
  text_.clear();
  ReadText(author_length, kWholeText, &text_);
  store_->SetString(prop::kAuthor, text_);
  text_.clear();
  ReadText(copyright_length, kWholeText, &text_);
  if (!text_.empty()) store_->SetString(prop::kCopyright, text_);
  text_.clear();
  ReadText(description_length, kWholeText, &text_);
  if (!text_.empty()) store_->SetString(prop::kComment, text_);
  text_.clear();
  ReadText(rating_length, 0, &text_);
}

void AsfParser::ReadExtendedContentDescription(uint64_t /*size*/) {
  uint16_t count = reader_->ReadU16LE();
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t name_length = 0;
    if (!ReadU16Whole(&name_length)) break;  // the data ends
    // The name is only compared: it is looked up where it was read.
    uint8_t name[kTextChunkBytes + 1];
    size_t name_units = ReadShortText(name_length, name);
    uint16_t value_type = reader_->ReadU16LE();
    uint16_t value_length = reader_->ReadU16LE();

    const Attribute* wanted = name_units == kLongText ? nullptr : FindAttribute(name, name_units);
    if (wanted == nullptr) {
      reader_->Skip(value_length);
      continue;
    }
    if (wanted->id == prop::kHasCoverArt) {
      if (value_type == kDescriptorTypeBytes && value_length > 0) store_->SetInt32(wanted->id, 1);
      reader_->Skip(value_length);
      continue;
    }
    bool number = value_type == kDescriptorTypeDword || value_type == kDescriptorTypeQword ||
                  value_type == kDescriptorTypeWord;
    if (value_type == kDescriptorTypeString) {
      // Read whole; a value longer than the limit keeps its start.
      text_.clear();
      ReadText(value_length, kTagTextUnits, &text_);
      store_->SetString(wanted->id, text_);
    } else if (number && wanted->number_allowed &&
               (value_length == 2 || value_length == 4 || value_length == 8)) {
      uint64_t value = value_length == 2   ? reader_->ReadU16LE()
                       : value_length == 4 ? reader_->ReadU32LE()
                                           : ReadU64Field();
      char16_t digits[kDecimalDigits];
      const char16_t* first = DecimalText(value, digits);
      store_->SetString(wanted->id, first, static_cast<size_t>(std::end(digits) - first));
    } else {
      reader_->Skip(value_length);
    }
  }
}

}  // namespace klarvo
