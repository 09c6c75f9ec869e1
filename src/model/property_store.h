// The typed property store a parser fills and an open handle owns alone: the
// query calls read it after the parser is gone. One value per identifier; a
// later store under the same identifier replaces (and frees) the earlier one.
// A value may move while the store is being filled; once the open hands the
// store out it is complete, and every pointer a query gives stays valid.
#ifndef KLARVO_MODEL_PROPERTY_STORE_H
#define KLARVO_MODEL_PROPERTY_STORE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "klarvo/klarvo.h"
#include "model/property_ids.h"

namespace klarvo {

// One stored value. Types 1 to 6 live in the payload, and so do a String of
// at most kInlineUnits code units (codec names and identifiers, track
// numbers) with its NUL and a Blob of at most kInlineBytes (the 18-byte
// audio format); a longer String's NUL-terminated text and a longer Blob's
// bytes live on the heap, owned by the store that holds the value (so a
// value is plain bytes the store can move freely).
struct PropertyValue {
  static constexpr uint32_t kInlineUnits = 11;
  static constexpr uint32_t kInlineBytes = 24;

  PropertyType type = PropertyType::kInt32;
  uint32_t length = 0;  // String: code units without the NUL; Blob: bytes
  union {
    uint8_t bytes[24];
    int32_t i32;
    uint16_t u16;
    uint32_t u32;
    double f64;
    int64_t i64;
    uint8_t guid[16];
    char16_t text[kInlineUnits + 1];
    void* heap;  // a longer String's char16_t[] or a Blob's uint8_t[]
  } payload = {};

  bool OnHeap() const {
    return (type == PropertyType::kBlob && length > kInlineBytes) ||
           (type == PropertyType::kString && length > kInlineUnits);
  }
  const char16_t* Text() const {
    if (type != PropertyType::kString) return nullptr;
    return length > kInlineUnits ? static_cast<const char16_t*>(payload.heap) : payload.text;
  }
  const uint8_t* Block() const {
    if (type != PropertyType::kBlob) return nullptr;
    return length > kInlineBytes ? static_cast<const uint8_t*>(payload.heap) : payload.bytes;
  }
  // Where the value's bytes begin, and how many there are.
  const void* Data() const {
    switch (type) {
      case PropertyType::kString: return Text();
      case PropertyType::kBlob: return Block();
      default: return &payload;
    }
  }
  uint32_t Size() const {
    switch (type) {
      case PropertyType::kInt32: return 4;
      case PropertyType::kUInt16: return 2;
      case PropertyType::kUInt32: return 4;
      case PropertyType::kDouble: return 8;
      case PropertyType::kInt64: return 8;
      case PropertyType::kGuid: return 16;
      case PropertyType::kString:
      case PropertyType::kBlob: return length;
    }
    return 0;
  }
};

class PropertyStore {
 public:
  PropertyStore() = default;
  ~PropertyStore();
  PropertyStore(const PropertyStore&) = delete;
  PropertyStore& operator=(const PropertyStore&) = delete;

  // The record of KVO_GetFileInfo, folded from the stored values.
  int32_t GetFileInfo(KvoFileInfo* record) const;
  // KVO_GetProperty's answer: kOk with the value, kFail when it is absent.
  int32_t GetProperty(PropertyId id, int32_t* type, const void** data, uint32_t* size) const {
    const PropertyValue* value = Lookup(id);
    if (value == nullptr) return kFail;
    *type = static_cast<int32_t>(value->type);
    *data = value->Data();
    *size = value->Size();
    return kOk;
  }

  void SetInt32(PropertyId id, int32_t value);
  void SetUInt16(PropertyId id, uint16_t value);
  void SetUInt32(PropertyId id, uint32_t value);
  void SetDouble(PropertyId id, double value);
  void SetInt64(PropertyId id, int64_t value);
  // Copies a NUL-terminated text.
  void SetString(PropertyId id, const char16_t* text);
  // Copies length code units (which need no terminator).
  void SetString(PropertyId id, const char16_t* text, size_t length);
  void SetString(PropertyId id, const std::u16string& text) {
    SetString(id, text.data(), text.size());
  }
  // Takes the block of length bytes.
  void SetBlob(PropertyId id, std::unique_ptr<uint8_t[]> block, uint32_t length);
  // Copies length bytes.
  void SetBlob(PropertyId id, const uint8_t* bytes, uint32_t length);

  // The value stored under id, or null.
  const PropertyValue* Lookup(PropertyId id) const {
    if (id < 0 || id >= kIdLimit || slot_[id] == 0) return nullptr;
    return &values_[slot_[id] - 1u];
  }

  // Identifiers are the catalogue's, all below this limit; a store under
  // any other is not kept. (With one value per identifier, a value's
  // position plus one then fits a byte.)
  static constexpr PropertyId kIdLimit = 255;

 private:
  // Stores value under id, replacing (and freeing) what was there.
  void Put(PropertyId id, const PropertyValue& value);
  static void Free(PropertyValue* value);

  // Values in the order they were first stored; slot_[id] is the position
  // of id's value plus one, 0 when id has none. A handle holds a few dozen
  // values at most, so the index fits a byte.
  std::vector<PropertyValue> values_;
  uint8_t slot_[kIdLimit] = {};
};

}  // namespace klarvo

#endif
