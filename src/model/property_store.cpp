#include "model/property_store.h"

#include <algorithm>
#include <cstring>

#include "model/public_numbers.h"

namespace klarvo {

namespace {
constexpr bool EveryIdBelow(PropertyId limit) {
  for (const numbers::PropertyRow& row : numbers::kProperties) {
    if (row.id < 0 || row.id >= limit) return false;
  }
  return true;
}
static_assert(EveryIdBelow(PropertyStore::kIdLimit), "a property id does not fit the slots");

// Room for the values of a typical open, so that filling a store moves its
// values once or not at all.
constexpr size_t kFirstCapacity = 32;
}  // namespace

PropertyStore::~PropertyStore() {
  for (PropertyValue& value : values_) Free(&value);
}

void PropertyStore::Free(PropertyValue* value) {
  if (!value->OnHeap()) return;
  if (value->type == PropertyType::kString) {
    delete[] static_cast<char16_t*>(value->payload.heap);
  } else {
    delete[] static_cast<uint8_t*>(value->payload.heap);
  }
  value->payload.heap = nullptr;
}

void PropertyStore::Put(PropertyId id, const PropertyValue& value) {
  if (id < 0 || id >= kIdLimit) {
    PropertyValue dropped = value;
    Free(&dropped);
    return;
  }
  if (slot_[id] != 0) {
    PropertyValue* old = &values_[slot_[id] - 1u];
    Free(old);
    *old = value;
    return;
  }
  try {
    if (values_.capacity() == 0) values_.reserve(kFirstCapacity);
    values_.push_back(value);
  } catch (...) {
    PropertyValue dropped = value;
    Free(&dropped);
    throw;
  }
  slot_[id] = static_cast<uint8_t>(values_.size());
}

void PropertyStore::SetInt32(PropertyId id, int32_t value) {
  PropertyValue v;
  v.type = PropertyType::kInt32;
  v.payload.i32 = value;
  Put(id, v);
}

void PropertyStore::SetUInt16(PropertyId id, uint16_t value) {
  PropertyValue v;
  v.type = PropertyType::kUInt16;
  v.payload.u16 = value;
  Put(id, v);
}

void PropertyStore::SetUInt32(PropertyId id, uint32_t value) {
  PropertyValue v;
  v.type = PropertyType::kUInt32;
  v.payload.u32 = value;
  Put(id, v);
}

void PropertyStore::SetDouble(PropertyId id, double value) {
  PropertyValue v;
  v.type = PropertyType::kDouble;
  v.payload.f64 = value;
  Put(id, v);
}

void PropertyStore::SetInt64(PropertyId id, int64_t value) {
  PropertyValue v;
  v.type = PropertyType::kInt64;
  v.payload.i64 = value;
  Put(id, v);
}

void PropertyStore::SetString(PropertyId id, const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  SetString(id, text, length);
}

void PropertyStore::SetString(PropertyId id, const char16_t* text, size_t length) {
  if (length > UINT32_MAX - 1) length = UINT32_MAX - 1;
  PropertyValue v;
  v.type = PropertyType::kString;
  v.length = static_cast<uint32_t>(length);
  char16_t* copy = v.payload.text;
  if (length > PropertyValue::kInlineUnits) {
    copy = new char16_t[length + 1];
    v.payload.heap = copy;
  }
  if (length > 0) std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  Put(id, v);
}

void PropertyStore::SetBlob(PropertyId id, std::unique_ptr<uint8_t[]> block, uint32_t length) {
  if (length <= PropertyValue::kInlineBytes) {
    SetBlob(id, block.get(), length);
    return;
  }
  PropertyValue v;
  v.type = PropertyType::kBlob;
  v.length = length;
  v.payload.heap = block.release();
  Put(id, v);
}

void PropertyStore::SetBlob(PropertyId id, const uint8_t* bytes, uint32_t length) {
  PropertyValue v;
  v.type = PropertyType::kBlob;
  v.length = length;
  uint8_t* copy = v.payload.bytes;
  if (length > PropertyValue::kInlineBytes) {
    copy = new uint8_t[length]();
    v.payload.heap = copy;
  }
  if (length > 0 && bytes != nullptr) std::memcpy(copy, bytes, length);
  Put(id, v);
}

}  // namespace klarvo
