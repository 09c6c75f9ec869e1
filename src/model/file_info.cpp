// The 608-byte file-information record, folded from the property store.
#include <cmath>
#include <cstring>

#include "model/numeric.h"
#include "model/property_store.h"

namespace klarvo {
namespace {

constexpr size_t kMaxRecordNameUnits = 127;

// Copies the first n bytes of a scalar value's payload into a record field.
void CopyScalar(const PropertyValue* value, void* field, size_t n) {
  if (value->type == PropertyType::kString || value->type == PropertyType::kBlob) {
    std::memset(field, 0, n);
    return;
  }
  std::memcpy(field, &value->payload, n);
}

uint32_t First32Bits(const PropertyValue* value) {
  uint32_t bits = 0;
  CopyScalar(value, &bits, sizeof bits);
  return bits;
}

void CopyName(const PropertyValue* value, char16_t* field) {
  size_t n = 0;
  if (value->type == PropertyType::kString) {
    const char16_t* text = value->Text();
    while (n < kMaxRecordNameUnits && n < value->length && text[n] != 0) {
      field[n] = text[n];
      ++n;
    }
  }
  field[n] = 0;
}

// Aspect ratios near 4:3 and 16:9 are reported as those; any other as
// tenths over 10.
void FoldAspect(double ratio, KvoFileInfo* record) {
  if (std::fabs(ratio - 1.333) < 0.001) {
    record->aspectX = 4;
    record->aspectY = 3;
  } else if (std::fabs(ratio - 1.777) < 0.001) {
    record->aspectX = 16;
    record->aspectY = 9;
  } else {
    record->aspectX = static_cast<uint32_t>(DoubleToInt32(ratio * 10));
    record->aspectY = 10;
  }
}

}  // namespace

int32_t PropertyStore::GetFileInfo(KvoFileInfo* record) const {
  if (record == nullptr) return kOk;
  record->recordSize = sizeof(KvoFileInfo);
  if (auto* v = Lookup(prop::kContainerType)) record->containerType = First32Bits(v);
  if (auto* v = Lookup(prop::kContainerSubtype)) record->containerSubtype = First32Bits(v);
  if (auto* v = Lookup(prop::kPictureWidth)) CopyScalar(v, &record->pictureWidth, 2);
  if (auto* v = Lookup(prop::kPictureHeight)) CopyScalar(v, &record->pictureHeight, 2);
  if (auto* v = Lookup(prop::kBitsPerPixel)) CopyScalar(v, &record->bitsPerPixel, 2);
  if (auto* v = Lookup(prop::kFrameCount)) record->frameCount = First32Bits(v);
  // Durations may be stored as UInt32 or Int64; the record takes the low
  // 32 bits, which on a little-endian payload are its first four bytes.
  if (auto* v = Lookup(prop::kVideoDuration)) {
    record->videoDurationMs =
        v->type == PropertyType::kInt64 ? static_cast<uint32_t>(v->payload.i64) : First32Bits(v);
  }
  if (auto* v = Lookup(prop::kAudioDuration)) {
    record->audioDurationMs =
        v->type == PropertyType::kInt64 ? static_cast<uint32_t>(v->payload.i64) : First32Bits(v);
  }
  if (auto* v = Lookup(prop::kFrameRate)) CopyScalar(v, &record->framesPerSecond, 8);
  if (auto* v = Lookup(prop::kAudioFormat)) {
    if (v->type == PropertyType::kBlob && v->Block() != nullptr) {
      size_t n = v->length < sizeof(KvoWaveFormat) ? v->length : sizeof(KvoWaveFormat);
      std::memcpy(&record->audioFormat, v->Block(), n);
    }
  }
  if (auto* v = Lookup(prop::kHasVideo)) record->noVideo = First32Bits(v) == 0 ? 1 : 0;
  if (auto* v = Lookup(prop::kVideoCodecName)) CopyName(v, record->videoCodecName);
  if (auto* v = Lookup(prop::kAudioCodecName)) CopyName(v, record->audioCodecName);
  if (auto* v = Lookup(prop::kAspectRatio)) {
    double ratio = 0;
    CopyScalar(v, &ratio, sizeof ratio);
    FoldAspect(ratio, record);
  }
  if (auto* v = Lookup(prop::kSeekable)) record->notSeekable = First32Bits(v) == 0 ? 1 : 0;
  if (auto* v = Lookup(prop::kVideoBitrate)) record->videoKbps = First32Bits(v) >> 10;
  if (auto* v = Lookup(prop::kAudioBitrate)) record->audioKbps = First32Bits(v) >> 10;
  return kOk;
}

}  // namespace klarvo
