#include "parsers/flv/amf0_reader.h"

#include <cstring>

#include "io/byte_reader.h"

namespace klarvo {
namespace {

// A whole number: its marker and eight bytes.
constexpr size_t kNumberSize = 9;

}  // namespace

const Amf0Value* Amf0Value::Find(std::string_view name) const {
  for (const auto& member : members) {
    if (member.first == name) return &member.second;
  }
  return nullptr;
}

bool Amf0Reader::Read(Amf0Value* value) {
  *value = Amf0Value();
  return ReadValue(value, nullptr, 0);
}

bool Amf0Reader::ReadItem(Amf0Item* item) {
  *item = Amf0Item();
  return ReadValue(nullptr, item, 0);
}

bool Amf0Reader::BeginMembers(Amf0Type* type) {
  walking_ = false;
  uint8_t marker = 0;
  if (!ReadU8(&marker)) {
    *type = Amf0Type::kUndefined;
    return false;
  }
  *type = static_cast<Amf0Type>(marker);
  // The members of a value at the top lie one level down, well inside
  // kMaxDepth.
  switch (*type) {
    case Amf0Type::kObject: walking_ = true; return true;
    case Amf0Type::kEcmaArray: {
      uint32_t count = 0;  // a hint only
      walking_ = ReadU32(&count);
      return true;
    }
    case Amf0Type::kTypedObject: {
      uint16_t length = 0;
      std::string_view name;
      walking_ = ReadU16(&length) && ReadText(length, &name);
      return true;
    }
    default: return false;
  }
}

bool Amf0Reader::NextMember(Amf0Member* member) {
  if (!walking_) return false;
  walking_ = false;
  uint16_t length = 0;
  if (!ReadU16(&length)) return false;
  if (length == 0 && offset_ < size_ &&
      data_[offset_] == static_cast<uint8_t>(Amf0Type::kObjectEnd)) {
    ++offset_;
    return false;
  }
  if (!ReadText(length, &member->name) || !TakeEntry()) return false;
  // Most members of metadata are numbers, read here at once.
  if (size_ - offset_ >= kNumberSize && data_[offset_] == static_cast<uint8_t>(Amf0Type::kNumber)) {
    member->value.type = Amf0Type::kNumber;
    member->value.text = std::string_view();
    const uint64_t bits = LoadU64BE(data_ + offset_ + 1);
    std::memcpy(&member->value.number, &bits, sizeof bits);
    offset_ += kNumberSize;
    walking_ = true;
    return true;
  }
  // A container's item is its type (a typed object's class name too); a
  // value whose marker is cut off is of no type.
  member->value.type = Amf0Type::kUndefined;
  member->value.number = 0;
  member->value.text = std::string_view();
  bool whole = ReadValue(nullptr, &member->value, 1);
  walking_ = whole;
  // As in ReadMembers: a nested object or array cut short is kept, a cut
  // scalar dropped.
  return whole || member->value.IsContainer();
}

bool Amf0Reader::ReadValue(Amf0Value* value, Amf0Item* item, int depth) {
  uint8_t marker = 0;
  if (!ReadU8(&marker)) return false;
  const auto type = static_cast<Amf0Type>(marker);
  if (value != nullptr) value->type = type;
  if (item != nullptr) item->type = type;
  switch (type) {
    case Amf0Type::kObject:
      if (depth >= kMaxDepth) break;
      return ReadMembers(value, depth + 1);
    case Amf0Type::kEcmaArray: {
      // The count is only a hint: the end marker ends the members.
      uint32_t count = 0;
      if (depth >= kMaxDepth) break;
      return ReadU32(&count) && ReadMembers(value, depth + 1);
    }
    case Amf0Type::kTypedObject: {
      uint16_t length = 0;
      std::string_view name;
      if (depth >= kMaxDepth) break;
      if (!ReadU16(&length) || !ReadText(length, &name)) return false;
      if (value != nullptr) value->text.assign(name.data(), name.size());
      if (item != nullptr) item->text = name;
      return ReadMembers(value, depth + 1);
    }
    case Amf0Type::kStrictArray: {
      uint32_t count = 0;
      if (depth >= kMaxDepth) break;
      return ReadU32(&count) && ReadElements(value, count, depth + 1);
    }
    default: {
      if (value == nullptr) return ReadScalar(type, item != nullptr ? item : &scratch_);
      bool whole = ReadScalar(type, &scratch_);
      value->number = scratch_.number;
      value->text.assign(scratch_.text.data(), scratch_.text.size());
      if (item != nullptr) *item = scratch_;
      return whole;
    }
  }
  limit_reached_ = true;
  return false;
}

bool Amf0Reader::SkipValue(int depth) {
  // Numbers fill keyframe indexes.
  if (size_ - offset_ >= kNumberSize && data_[offset_] == static_cast<uint8_t>(Amf0Type::kNumber)) {
    offset_ += kNumberSize;
    return true;
  }
  return ReadValue(nullptr, nullptr, depth);
}

bool Amf0Reader::ReadScalar(Amf0Type type, Amf0Item* item) {
  item->type = type;
  item->number = 0;
  item->text = std::string_view();
  switch (type) {
    case Amf0Type::kNumber: return ReadDouble(&item->number);
    case Amf0Type::kBoolean: {
      uint8_t flag = 0;
      if (!ReadU8(&flag)) return false;
      item->number = flag != 0 ? 1 : 0;
      return true;
    }
    case Amf0Type::kString: {
      uint16_t length = 0;
      return ReadU16(&length) && ReadText(length, &item->text);
    }
    case Amf0Type::kLongString:
    case Amf0Type::kXmlDocument: {
      uint32_t length = 0;
      return ReadU32(&length) && ReadText(length, &item->text);
    }
    case Amf0Type::kNull:
    case Amf0Type::kUndefined:
    case Amf0Type::kUnsupported: return true;
    case Amf0Type::kReference: {
      uint16_t index = 0;
      if (!ReadU16(&index)) return false;
      item->number = index;
      return true;
    }
    case Amf0Type::kDate: {
      uint16_t zone = 0;  // reserved: always 0
      return ReadDouble(&item->number) && ReadU16(&zone);
    }
    default:
      // Movie clips and record sets are never written; AMF3 and unknown
      // markers cannot be stepped over.
      return false;
  }
}

bool Amf0Reader::ReadMembers(Amf0Value* value, int depth) {
  for (;;) {
    uint16_t length = 0;
    if (!ReadU16(&length)) return false;
    // An empty name followed by the end marker closes the list; an empty
    // name before any other marker is a member of that name.
    if (length == 0 && offset_ < size_ &&
        data_[offset_] == static_cast<uint8_t>(Amf0Type::kObjectEnd)) {
      ++offset_;
      return true;
    }
    std::string_view name;
    if (!ReadText(length, &name)) return false;
    if (!TakeEntry()) return false;
    if (value == nullptr) {
      if (!SkipValue(depth)) return false;
      continue;
    }
    Amf0Value member;
    bool whole = ReadValue(&member, nullptr, depth);
    // A nested object or array cut short keeps what it holds; a cut scalar
    // is dropped.
    if (whole || member.HasMembers() || member.type == Amf0Type::kStrictArray) {
      value->members.emplace_back(std::string(name), std::move(member));
    }
    if (!whole) return false;
  }
}

bool Amf0Reader::ReadElements(Amf0Value* value, uint32_t count, int depth) {
  // Every element takes at least its marker byte, so the loop ends with the
  // bytes whatever the count says.
  for (uint32_t i = 0; i < count; ++i) {
    if (!TakeEntry()) return false;
    if (value == nullptr) {
      if (!SkipValue(depth)) return false;
      continue;
    }
    Amf0Value element;
    bool whole = ReadValue(&element, nullptr, depth);
    if (whole || element.HasMembers() || element.type == Amf0Type::kStrictArray) {
      value->elements.push_back(std::move(element));
    }
    if (!whole) return false;
  }
  return true;
}

bool Amf0Reader::TakeEntry() {
  if (entries_ >= kMaxEntries) {
    limit_reached_ = true;
    return false;
  }
  ++entries_;
  return true;
}

bool Amf0Reader::ReadU8(uint8_t* v) {
  if (size_ - offset_ < 1) return false;
  *v = data_[offset_++];
  return true;
}

bool Amf0Reader::ReadU16(uint16_t* v) {
  if (size_ - offset_ < 2) return false;
  *v = static_cast<uint16_t>((data_[offset_] << 8) | data_[offset_ + 1]);
  offset_ += 2;
  return true;
}

bool Amf0Reader::ReadU32(uint32_t* v) {
  if (size_ - offset_ < 4) return false;
  const uint8_t* p = data_ + offset_;
  *v = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
       (static_cast<uint32_t>(p[2]) << 8) | p[3];
  offset_ += 4;
  return true;
}

bool Amf0Reader::ReadDouble(double* v) {
  if (size_ - offset_ < 8) return false;
  const uint64_t bits = LoadU64BE(data_ + offset_);
  offset_ += 8;
  static_assert(sizeof bits == sizeof *v, "AMF0 numbers are 64-bit doubles");
  std::memcpy(v, &bits, sizeof bits);
  return true;
}

bool Amf0Reader::ReadText(size_t length, std::string_view* text) {
  if (length > size_ - offset_) return false;
  *text = std::string_view(reinterpret_cast<const char*>(data_ + offset_), length);
  offset_ += length;
  return true;
}

}  // namespace klarvo
