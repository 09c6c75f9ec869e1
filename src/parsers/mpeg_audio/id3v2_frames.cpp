#include "parsers/mpeg_audio/id3v2_frames.h"

#include <string>

#include "io/byte_reader.h"
#include "model/property_ids.h"
#include "platform/text.h"

namespace klarvo {
namespace {

// Text encodings of a frame's first byte.
constexpr uint8_t kEncodingLatin = 0;
constexpr uint8_t kEncodingUtf16 = 1;
constexpr uint8_t kEncodingUtf16BigEndian = 2;
constexpr uint8_t kEncodingUtf8 = 3;

// A comment frame: encoding, three-letter language, then the short
// description and the text, each ended by the encoding's terminator.
constexpr uint32_t kCommentLanguageSize = 3;

// 16-bit code units up to the first zero unit or the end; an odd last byte
// is not part of any unit.
std::u16string Utf16Units(const uint8_t* p, uint32_t n, bool bigEndian) {
  std::u16string text;
  for (uint32_t i = 0; n - i >= 2; i += 2) {
    char16_t unit = bigEndian ? LoadU16BE(p + i) : LoadU16LE(p + i);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The text after the first byte-order mark (FF FE little-endian, FE FF
// big-endian) found from p on; false when there is none.
bool TextAfterByteOrderMark(const uint8_t* p, uint32_t n, std::u16string* text) {
  for (uint32_t i = 0; n - i >= 2; ++i) {
    bool little = p[i] == 0xFF && p[i + 1] == 0xFE;
    bool big = p[i] == 0xFE && p[i + 1] == 0xFF;
    if (little || big) {
      *text = Utf16Units(p + i + 2, n - i - 2, big);
      return true;
    }
  }
  return false;
}

bool IsCSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number at the start of text as the C library's string-to-integer
// conversion reads it: white space, one sign, digits; 0 without digits.
// Magnitudes are held at a bound far beyond any genre number, so that long
// digit runs cannot overflow.
int64_t LeadingInteger(const std::u16string& text, size_t from) {
  constexpr int64_t kBound = 1000000;
  size_t i = from;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kBound) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// A genre that holds "(" and a ")" after it names its genre by the number
// after the "(": "(17)" is Rock, and a text without a number there, such as
// "Rock (live)", reads as genre 0. Numbers outside the list keep the text.
std::u16string ApplyGenreRule(const std::u16string& text) {
  size_t open = text.find(u'(');
  size_t close = text.find(u')');
  if (open == std::u16string::npos || close == std::u16string::npos || close < open) return text;
  int64_t n = LeadingInteger(text, open + 1);
  if (n >= 0 && n < kId3GenreCount) return Id3Genres[n];
  return text;
}

// The text of one string in the encoding, up to its terminator or the end;
// false for UTF-16 without a byte-order mark.
bool DecodeText(uint8_t encoding, const uint8_t* p, uint32_t n, std::u16string* text) {
  switch (encoding) {
    case kEncodingLatin: {
      // At most one unit per byte, converted in place of the string.
      text->resize(n);
      size_t units =
          platform::AnsiToUtf16(reinterpret_cast<const char*>(p), n, &(*text)[0], size_t{n} + 1);
      text->resize(units);
      break;
    }
    case kEncodingUtf16BigEndian: *text = Utf16Units(p, n, true); break;
    case kEncodingUtf8: *text = platform::Utf8ToUtf16(p, n); break;
    default:  // UTF-16 behind a byte-order mark
      return TextAfterByteOrderMark(p, n, text);
  }
  return true;
}

// The bytes of the string at p up to and with its terminator (one zero
// byte, or a zero unit at an even offset in the two UTF-16 encodings); n
// when it runs to the end.
uint32_t TerminatedLength(uint8_t encoding, const uint8_t* p, uint32_t n) {
  bool wide = encoding == kEncodingUtf16 || encoding == kEncodingUtf16BigEndian;
  if (!wide) {
    for (uint32_t i = 0; i < n; ++i) {
      if (p[i] == 0) return i + 1;
    }
    return n;
  }
  for (uint32_t i = 0; n - i >= 2; i += 2) {
    if (p[i] == 0 && p[i + 1] == 0) return i + 2;
  }
  return n;
}

// A comment without a description is the file's comment; one with a
// description fills the property only while there is none (so that a
// player's private comments, "iTunNORM" and the like, never replace it).
void ReadComment(const uint8_t* body, uint32_t size, Id3WalkState* state, PropertyStore* store) {
  if (size < 1 + kCommentLanguageSize) return;
  const uint8_t encoding = body[0];
  const uint8_t* p = body + 1 + kCommentLanguageSize;
  uint32_t n = size - 1 - kCommentLanguageSize;
  uint32_t descriptionLength = TerminatedLength(encoding, p, n);
  std::u16string description;
  DecodeText(encoding, p, descriptionLength, &description);
  bool plain = description.empty();
  if (state->plainComment || (!plain && store->Lookup(prop::kComment) != nullptr)) return;
  std::u16string text;
  if (!DecodeText(encoding, p + descriptionLength, n - descriptionLength, &text)) return;
  store->SetString(prop::kComment, text);
  state->plainComment = plain;
}

// A user text frame (encoding, description, value) named "comment", as
// some writers store a comment: it fills the property like a comment with
// a description.
void ReadUserComment(const uint8_t* body, uint32_t size, Id3WalkState* state,
                     PropertyStore* store) {
  if (size < 1 || state->plainComment || store->Lookup(prop::kComment) != nullptr) return;
  const uint8_t encoding = body[0];
  const uint8_t* p = body + 1;
  uint32_t n = size - 1;
  uint32_t descriptionLength = TerminatedLength(encoding, p, n);
  std::u16string description;
  if (!DecodeText(encoding, p, descriptionLength, &description)) return;
  static constexpr char16_t kName[] = u"comment";
  if (description.size() != sizeof kName / sizeof kName[0] - 1) return;
  for (size_t i = 0; i < description.size(); ++i) {
    char16_t c = description[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kName[i]) return;
  }
  std::u16string text;
  if (DecodeText(encoding, p + descriptionLength, n - descriptionLength, &text)) {
    store->SetString(prop::kComment, text);
  }
}

}  // namespace

bool ReadTextFrame(const uint8_t* body, uint32_t size, PropertyId id, PropertyStore* store) {
  if (size == 0) return false;
  std::u16string text;
  if (!DecodeText(body[0], body + 1, size - 1, &text)) return false;
  if (id == prop::kGenre) text = ApplyGenreRule(text);
  store->SetString(id, text);
  return true;
}

void ReadId3v2Frame(const Id3FrameRow& row, const uint8_t* body, uint32_t size, Id3WalkState* state,
                    PropertyStore* store) {
  switch (row.kind) {
    case Id3FrameKind::kText: ReadTextFrame(body, size, row.property, store); break;
    case Id3FrameKind::kTextUnlessSet:
      if (store->Lookup(row.property) == nullptr) ReadTextFrame(body, size, row.property, store);
      break;
    case Id3FrameKind::kComment: ReadComment(body, size, state, store); break;
    case Id3FrameKind::kUserComment: ReadUserComment(body, size, state, store); break;
    case Id3FrameKind::kPicture: store->SetInt32(row.property, 1); break;
  }
}

}  // namespace klarvo
