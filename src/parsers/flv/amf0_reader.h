// AMF0 values decoded from bytes in memory: the typed values of FLV script
// data (numbers, booleans, strings, objects, ECMA and strict arrays, dates).
// Decoding is bounded: objects and arrays nest at most kMaxDepth deep and at
// most kMaxEntries members and elements are kept in all; a value that
// breaks a limit or runs past the bytes ends the read, and what was decoded
// whole before it stays in the result. A value is read either as a whole
// tree, or as a walk over the members of an object that meets each member
// in turn, nested values stepped over, nothing built.
#ifndef KLARVO_PARSERS_FLV_AMF0_READER_H
#define KLARVO_PARSERS_FLV_AMF0_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klarvo {

// The type markers of AMF0.
enum class Amf0Type : uint8_t {
  kNumber = 0x00,       // 64-bit IEEE 754 double, big-endian
  kBoolean = 0x01,      // one byte, nonzero true
  kString = 0x02,       // 16-bit length, UTF-8 bytes
  kObject = 0x03,       // named members up to the end marker
  kMovieClip = 0x04,    // reserved, never written
  kNull = 0x05,         // no payload
  kUndefined = 0x06,    // no payload
  kReference = 0x07,    // 16-bit index of an earlier complex value
  kEcmaArray = 0x08,    // 32-bit count hint, then members up to the end marker
  kObjectEnd = 0x09,    // ends an object, an ECMA array or a typed object
  kStrictArray = 0x0A,  // 32-bit count, then that many values
  kDate = 0x0B,         // double milliseconds since 1970, 16-bit time zone
  kLongString = 0x0C,   // 32-bit length, UTF-8 bytes
  kUnsupported = 0x0D,  // no payload
  kRecordSet = 0x0E,    // reserved, never written
  kXmlDocument = 0x0F,  // 32-bit length, UTF-8 bytes
  kTypedObject = 0x10,  // class name, then members up to the end marker
  kAvmPlus = 0x11,      // the rest is AMF3, which this reader does not decode
};

struct Amf0Value {
  Amf0Type type = Amf0Type::kUndefined;
  // Number and Date: the double; Boolean: 0 or 1; Reference: the index.
  double number = 0;
  // String, long string, XML document: the bytes as stored (UTF-8); typed
  // object: its class name.
  std::string text;
  // Object, ECMA array, typed object: the members in file order.
  std::vector<std::pair<std::string, Amf0Value>> members;
  // Strict array: the elements.
  std::vector<Amf0Value> elements;

  bool IsText() const {
    return type == Amf0Type::kString || type == Amf0Type::kLongString ||
           type == Amf0Type::kXmlDocument;
  }
  bool HasMembers() const {
    return type == Amf0Type::kObject || type == Amf0Type::kEcmaArray ||
           type == Amf0Type::kTypedObject;
  }
  // The first member of that name, or null.
  const Amf0Value* Find(std::string_view name) const;
};

// A value as a walk meets it: a scalar whole, its text in place in the
// bytes; of an object or array only the type (and a typed object's class
// name), its members and elements stepped over.
struct Amf0Item {
  Amf0Type type = Amf0Type::kUndefined;
  // Number and Date: the double; Boolean: 0 or 1; Reference: the index.
  double number = 0;
  // String, long string, XML document: the bytes as stored (UTF-8); typed
  // object: its class name.
  std::string_view text;

  bool IsText() const {
    return type == Amf0Type::kString || type == Amf0Type::kLongString ||
           type == Amf0Type::kXmlDocument;
  }
  // An object, an ECMA array, a typed object or a strict array.
  bool IsContainer() const {
    return type == Amf0Type::kObject || type == Amf0Type::kEcmaArray ||
           type == Amf0Type::kTypedObject || type == Amf0Type::kStrictArray;
  }
};

struct Amf0Member {
  std::string_view name;
  Amf0Item value;
};

class Amf0Reader {
 public:
  // Objects and arrays inside one another: script data uses two or three
  // levels (the metadata array, a keyframe index object, its arrays); eight
  // leaves room for any writer and keeps the recursion small.
  static constexpr int kMaxDepth = 8;
  // Members and elements kept over the whole read. A long file's keyframe
  // index holds two numbers per key frame; metadata past this many entries is
  // not worth the memory.
  static constexpr size_t kMaxEntries = 4096;

  Amf0Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Decodes the value at the current offset into *value; false when it is
  // cut short by the end of the bytes, a limit or an unknown marker, in which
  // case *value holds the members and elements decoded whole before that.
  bool Read(Amf0Value* value);
  // Reads the same value, keeping only what an Amf0Item holds.
  bool ReadItem(Amf0Item* item);

  // A walk over the members of the value at the current offset, reading
  // what Read reads: BeginMembers reads the start of the value and is true
  // when it is an object, an ECMA array or a typed object (*type is the
  // value's type, or kUndefined when not even the marker could be read).
  // Each NextMember then gives the next member Read would keep, in order;
  // false at the end marker, at the end of the bytes, at a limit, or for a
  // value of another kind.
  bool BeginMembers(Amf0Type* type);
  bool NextMember(Amf0Member* member);

  size_t Offset() const { return offset_; }
  // True once a read ended at kMaxDepth or kMaxEntries.
  bool LimitReached() const { return limit_reached_; }

 private:
  // Reads one value at depth. A value or item that is not null receives
  // what it holds (a null value: nested members and elements are stepped
  // over); a member is read whole or not kept.
  bool ReadValue(Amf0Value* value, Amf0Item* item, int depth);
  // Steps over one value at depth, as ReadValue reads it.
  bool SkipValue(int depth);
  // The payload of a scalar whose marker was read.
  bool ReadScalar(Amf0Type type, Amf0Item* item);
  bool ReadMembers(Amf0Value* value, int depth);
  bool ReadElements(Amf0Value* value, uint32_t count, int depth);
  // Counts one member or element against kMaxEntries.
  bool TakeEntry();
  bool ReadU8(uint8_t* v);
  bool ReadU16(uint16_t* v);
  bool ReadU32(uint32_t* v);
  bool ReadDouble(double* v);
  bool ReadText(size_t length, std::string_view* text);

  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
  size_t entries_ = 0;
  bool limit_reached_ = false;
  bool walking_ = false;  // a member walk has members left
  Amf0Item scratch_;      // scalars that are not kept
};

}  // namespace klarvo

#endif
