#include "parsers/flv/amf0_compactor.h"

#include <algorithm>
#include <cstring>

#include "parsers/flv/amf0_reader.h"

namespace klarvo {
namespace {

// The AMF0 markers the copy tells apart, as the bytes that carry them.
constexpr uint8_t Marker(Amf0Type type) { return static_cast<uint8_t>(type); }
constexpr uint8_t kNumber = Marker(Amf0Type::kNumber);
constexpr uint8_t kBoolean = Marker(Amf0Type::kBoolean);
constexpr uint8_t kString = Marker(Amf0Type::kString);
constexpr uint8_t kObject = Marker(Amf0Type::kObject);
constexpr uint8_t kNull = Marker(Amf0Type::kNull);
constexpr uint8_t kUndefined = Marker(Amf0Type::kUndefined);
constexpr uint8_t kReference = Marker(Amf0Type::kReference);
constexpr uint8_t kEcmaArray = Marker(Amf0Type::kEcmaArray);
constexpr uint8_t kObjectEnd = Marker(Amf0Type::kObjectEnd);
constexpr uint8_t kStrictArray = Marker(Amf0Type::kStrictArray);
constexpr uint8_t kDate = Marker(Amf0Type::kDate);
constexpr uint8_t kLongString = Marker(Amf0Type::kLongString);
constexpr uint8_t kUnsupported = Marker(Amf0Type::kUnsupported);
constexpr uint8_t kXmlDocument = Marker(Amf0Type::kXmlDocument);
constexpr uint8_t kTypedObject = Marker(Amf0Type::kTypedObject);

constexpr char kMetadataName[] = "onMetaData";
// The name every member gets whose name the walk does not keep.
constexpr uint8_t kOtherName = 0x01;
constexpr size_t kMetadataNameLength = sizeof kMetadataName - 1;

uint32_t LoadLength(const uint8_t* bytes, bool wide) {
  return wide ? LoadU32BE(bytes) : LoadU16BE(bytes);
}

void Append(std::vector<uint8_t>* out, const uint8_t* bytes, size_t n) {
  out->insert(out->end(), bytes, bytes + n);
}

void AppendLength(std::vector<uint8_t>* out, uint32_t length, bool wide) {
  if (wide) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(length >> 24),
                              static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
    Append(out, bytes, 4);
  } else {
    const uint8_t bytes[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    Append(out, bytes, 2);
  }
}

}  // namespace

size_t Amf0Compactor::Take(uint8_t* bytes, size_t n) {
  if (n == 0) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(n, left_));
  const size_t got = wanted == 0 ? 0 : reader_->ReadBytes(bytes, static_cast<uint32_t>(wanted));
  left_ = got == n ? left_ - got : 0;
  return got;
}

bool Amf0Compactor::Field(const uint8_t* prefix, size_t prefixLength, uint8_t* bytes, size_t n) {
  const size_t got = Take(bytes, n);
  if (got == n) return true;
  // Cut short: the copy ends with the same bytes, where the walk stops.
  Append(out_, prefix, prefixLength);
  Append(out_, bytes, got);
  return false;
}

bool Amf0Compactor::Pass(uint64_t n) {
  if (n > left_) return false;
  if (n != 0 && !reader_->Skip(static_cast<int64_t>(n))) {
    left_ = 0;
    return false;
  }
  left_ -= n;
  return true;
}

void Amf0Compactor::Run(std::vector<uint8_t>* out, std::vector<CutText>* cut) {
  out_ = out;
  cut_ = cut;
  // The name: only "onMetaData", as a text of any kind, leads on; for
  // anything else the walk reads no further and the copy stays empty.
  uint8_t marker = 0;
  if (Take(&marker, 1) != 1) return;
  const bool wide = marker == kLongString || marker == kXmlDocument;
  if (marker != kString && !wide) return;
  uint8_t head[4 + kMetadataNameLength];
  const size_t lengthBytes = wide ? 4 : 2;
  if (Take(head, lengthBytes) != lengthBytes) return;
  if (LoadLength(head, wide) != kMetadataNameLength) return;
  if (Take(head + lengthBytes, kMetadataNameLength) != kMetadataNameLength ||
      std::memcmp(head + lengthBytes, kMetadataName, kMetadataNameLength) != 0) {
    return;
  }
  out_->push_back(marker);
  Append(out_, head, lengthBytes + kMetadataNameLength);

  // The array whose members are walked.
  if (Take(&marker, 1) != 1) return;
  out_->push_back(marker);
  uint8_t field[4];
  switch (marker) {
    case kObject: break;
    case kEcmaArray:
      if (!Field(nullptr, 0, field, 4)) return;
      Append(out_, field, 4);
      break;
    case kTypedObject: {
      // The class name is not looked at.
      if (!Field(nullptr, 0, field, 2)) return;
      const uint32_t length = LoadU16BE(field);
      if (length > left_) {
        Append(out_, field, 2);
        return;
      }
      if (!Pass(length)) return;
      AppendLength(out_, 0, false);
      break;
    }
    default: return;
  }
  CopyMembers(1, true);
}

bool Amf0Compactor::CopyMembers(int depth, bool top) {
  for (;;) {
    uint8_t field[2];
    if (!Field(nullptr, 0, field, 2)) return false;
    const uint32_t length = LoadU16BE(field);
    if (length == 0) {
      // An empty name before the end marker closes the members.
      uint8_t next = 0;
      if (Take(&next, 1) != 1) {
        Append(out_, field, 2);
        return false;
      }
      if (next == kObjectEnd) {
        Append(out_, field, 2);
        out_->push_back(next);
        return true;
      }
      AppendLength(out_, 0, false);
      if (!TakeEntry()) return false;
      if (!CopyValue(next, depth, false)) return false;
      continue;
    }
    if (length > left_) {
      Append(out_, field, 2);
      return false;
    }
    // Only the first member of a key keeps its name; every other name
    // becomes one byte that is no key's name (nor the end of the members).
    char name[kMaxKeptName + 1];
    const uint32_t read = top ? std::min(length, kMaxKeptName + 1) : 0;
    if (Take(reinterpret_cast<uint8_t*>(name), read) != read || !Pass(length - read)) {
      AppendLength(out_, length, false);
      return false;
    }
    const std::string_view text(name, read);
    const bool keep = top && length <= kMaxKeptName && is_key_(text) && !SeenKey(text);
    if (keep) {
      AppendLength(out_, length, false);
      Append(out_, reinterpret_cast<const uint8_t*>(name), length);
    } else {
      AppendLength(out_, 1, false);
      out_->push_back(kOtherName);
    }
    if (!TakeEntry()) return false;
    uint8_t marker = 0;
    if (Take(&marker, 1) != 1) return false;
    if (!CopyValue(marker, depth, keep)) return false;
  }
}

bool Amf0Compactor::CopyElements(uint32_t count, int depth) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!TakeEntry()) return false;
    uint8_t marker = 0;
    if (Take(&marker, 1) != 1) return false;
    if (!CopyValue(marker, depth, false)) return false;
  }
  return true;
}

bool Amf0Compactor::CopyValue(uint8_t marker, int depth, bool keep) {
  uint8_t field[10];
  switch (marker) {
    case kNumber:
    case kBoolean:
    case kReference:
    case kDate: {
      const size_t n = marker == kNumber      ? 8
                       : marker == kBoolean   ? 1
                       : marker == kReference ? 2
                                              : 10;
      if (!Field(&marker, 1, field, n)) return false;
      // Figures the walk keeps stay as they are; a number stepped over
      // becomes a null.
      if (keep && (marker == kNumber || marker == kBoolean)) {
        out_->push_back(marker);
        Append(out_, field, n);
      } else {
        out_->push_back(kNull);
      }
      return true;
    }
    case kString:
    case kLongString:
    case kXmlDocument: {
      const bool wide = marker != kString;
      const size_t lengthBytes = wide ? 4 : 2;
      if (!Field(&marker, 1, field, lengthBytes)) return false;
      const uint32_t length = LoadLength(field, wide);
      if (length > left_) {
        out_->push_back(marker);
        Append(out_, field, lengthBytes);
        return false;
      }
      if (!keep) {
        if (!Pass(length)) return false;
        out_->push_back(kNull);
        return true;
      }
      // A kept text keeps its first bytes here and its place in the file.
      const uint32_t head = std::min(length, kTextHead);
      const uint64_t position = reader_->Tell();
      uint8_t bytes[kTextHead];
      if (Take(bytes, head) != head || !Pass(length - head)) {
        out_->push_back(marker);
        Append(out_, field, lengthBytes);
        return false;
      }
      out_->push_back(marker);
      AppendLength(out_, head, wide);
      if (head < length) cut_->push_back({out_->size(), position, length});
      Append(out_, bytes, head);
      return true;
    }
    case kNull:
    case kUndefined:
    case kUnsupported: out_->push_back(kNull); return true;
    case kObject:
    case kEcmaArray:
    case kTypedObject:
    case kStrictArray: break;
    default:
      // Markers the walk cannot step over end it.
      out_->push_back(marker);
      return false;
  }
  // Objects and arrays nest up to the walk's limit, which ends it.
  out_->push_back(marker);
  if (depth >= kMaxDepth) return false;
  if (marker == kObject) return CopyMembers(depth + 1, false);
  if (marker == kTypedObject) {
    if (!Field(nullptr, 0, field, 2)) return false;
    const uint32_t length = LoadU16BE(field);
    if (length > left_) {
      Append(out_, field, 2);
      return false;
    }
    if (!Pass(length)) {
      Append(out_, field, 2);
      return false;
    }
    AppendLength(out_, 0, false);
    return CopyMembers(depth + 1, false);
  }
  if (!Field(nullptr, 0, field, 4)) return false;
  Append(out_, field, 4);
  if (marker == kEcmaArray) return CopyMembers(depth + 1, false);
  return CopyElements(LoadU32BE(field), depth + 1);
}

bool Amf0Compactor::SeenKey(std::string_view name) {
  for (size_t i = 0; i < key_count_; ++i) {
    if (std::string_view(keys_[i], key_lengths_[i]) == name) return true;
  }
  if (key_count_ < kMaxKeys) {
    std::memcpy(keys_[key_count_], name.data(), name.size());
    key_lengths_[key_count_++] = static_cast<uint8_t>(name.size());
  }
  return false;
}

}  // namespace klarvo
