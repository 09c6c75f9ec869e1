#include "parsers/asf/asf_payload_times.h"

#include <cmath>

#include "io/byte_reader.h"

namespace klarvo::asf {
namespace {

// The first byte of a packet: when bit 7 is set it is the error correction
// flags, whose low four bits give the length of the error correction data
// that follows; otherwise it is already the length type flags.
constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthMask = 0x0F;
// Length type flags: bit 0 multiple payloads; the 2-bit codes of the
// sequence, padding length and packet length fields.
constexpr uint8_t kMultiplePayloads = 0x01;
// Replicated data of exactly one byte marks a compressed payload: the
// offset field holds the presentation time, the byte the time delta, and
// the payload data a run of sub-payloads, each a media object.
constexpr uint32_t kCompressedReplicatedLength = 1;
// Replicated data of eight bytes or more starts with the media object's
// size and its presentation time.
constexpr uint32_t kReplicatedTimeOffset = 4;
constexpr uint32_t kMinTimedReplicatedLength = 8;
// Payload flags (multiple payloads): the payload count in bits 0–5, the
// payload length code in bits 6–7.
constexpr uint8_t kPayloadCountMask = 0x3F;
constexpr uint8_t kStreamNumberMask = 0x7F;

// Common frame rates a measured rate is snapped to.
constexpr double kCommonRates[] = {10, 12, 15, 23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60, 120};
constexpr double kSnapTolerance = 0.005;

// Widths in bytes of a field coded by a 2-bit length code: 0 absent, 1
// byte, 2 word, 3 dword.
constexpr uint32_t kCodedWidth[4] = {0, 1, 2, 4};

// A little-endian field of width 0, 1, 2 or 4 bytes.
uint32_t LoadField(const uint8_t* p, uint32_t width) {
  switch (width) {
    case 1: return p[0];
    case 2: return LoadU16LE(p);
    case 4: return LoadU32LE(p);
    default: return 0;
  }
}

// Masks that keep the low width bytes of a 32-bit word, by width.
constexpr uint32_t kWidthMask[5] = {0, 0xFF, 0xFFFF, 0, 0xFFFFFFFF};

// The field of width 0, 1, 2 or 4 bytes at p, which lies before end: a
// whole word masked where four bytes remain, byte by byte otherwise.
uint32_t FieldBefore(const uint8_t* end, const uint8_t* p, uint32_t width) {
  if (end - p >= 4) return LoadU32LE(p) & kWidthMask[width];
  return LoadField(p, width);
}

// A cursor over one packet that refuses to read past its end: a refused
// read leaves it at the end, failed.
class PacketCursor {
 public:
  PacketCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }
  const uint8_t* Here() const { return data_ + position_; }

  uint32_t Byte() { return Field(1); }
  uint32_t Coded(uint32_t code) { return Field(kCodedWidth[code & 3]); }
  uint32_t Field(uint32_t width) {
    const uint8_t* p = Take(width);
    return p == nullptr ? 0 : LoadField(p, width);
  }
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) {
      ok_ = false;
      position_ = size_;
      return nullptr;
    }
    const uint8_t* p = data_ + position_;
    position_ += n;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool ok_ = true;
};

// The payloads of one packet; false when the packet cannot be parsed.
bool ReadPacket(PacketCursor* c, uint32_t stream_number, PresentationTimes* times) {
  uint32_t first = c->Byte();
  if ((first & kErrorCorrectionPresent) != 0) {
    c->Take(first & kErrorCorrectionLengthMask);
    first = c->Byte();
  }
  uint32_t length_flags = first;
  uint32_t property_flags = c->Byte();
  c->Coded(length_flags >> 5);  // packet length
  c->Coded(length_flags >> 1);  // sequence
  uint32_t padding = c->Coded(length_flags >> 3);
  c->Field(4);  // send time
  c->Field(2);  // duration
  if (!c->ok() || padding > c->Remaining()) return false;

  // Each payload starts with its stream number, media object number, offset
  // and replicated data length, of widths fixed for the whole packet.
  uint32_t object_width = kCodedWidth[(property_flags >> 4) & 3];
  uint32_t offset_width = kCodedWidth[(property_flags >> 2) & 3];
  uint32_t replicated_width = kCodedWidth[property_flags & 3];
  uint32_t offset_at = 1 + object_width;
  uint32_t replicated_at = offset_at + offset_width;
  uint32_t fields_width = replicated_at + replicated_width;
  bool multiple = (length_flags & kMultiplePayloads) != 0;
  uint32_t count = 1;
  uint32_t length_width = 0;
  if (multiple) {
    uint32_t payload_flags = c->Byte();
    count = payload_flags & kPayloadCountMask;
    length_width = kCodedWidth[payload_flags >> 6];
  }
  if (!c->ok()) return false;

  // The payloads, walked by pointer: each step is checked against the
  // packet's end before it is taken.
  const uint8_t* p = c->Here();
  const uint8_t* end = p + c->Remaining();
  // Where the padding begins: the single payload of a packet ends there.
  const uint8_t* payload_end = end - padding;
  for (uint32_t i = 0; i < count; ++i) {
    if (fields_width > static_cast<size_t>(end - p)) return false;
    uint32_t number = p[0] & kStreamNumberMask;
    uint32_t offset = FieldBefore(end, p + offset_at, offset_width);
    uint32_t replicated = FieldBefore(end, p + replicated_at, replicated_width);
    p += fields_width;
    if (replicated > static_cast<size_t>(end - p)) return false;
    const uint8_t* replicated_data = p;
    p += replicated;
    size_t length = 0;
    if (multiple) {
      if (length_width > static_cast<size_t>(end - p)) return false;
      length = FieldBefore(end, p, length_width);
      p += length_width;
    } else if (p <= payload_end) {
      length = static_cast<size_t>(payload_end - p);
    }
    if (length > static_cast<size_t>(end - p)) return false;
    const uint8_t* payload = p;
    p += length;
    if (number != stream_number) continue;
    if (replicated == kCompressedReplicatedLength) {
      // Sub-payloads: a size byte, then that many bytes, each one object.
      uint32_t delta = replicated_data[0];
      uint32_t time = offset;
      for (size_t pos = 0; pos < length;) {
        size_t sub = payload[pos];
        if (sub > length - pos - 1) break;
        times->Add(time);
        time += delta;
        pos += 1 + sub;
      }
    } else if (offset == 0 && replicated >= kMinTimedReplicatedLength) {
      // The first piece of a media object carries its presentation time.
      times->Add(LoadU32LE(replicated_data + kReplicatedTimeOffset));
    }
  }
  return true;
}

}  // namespace

bool ReadPresentationTimes(const uint8_t* data, size_t size, uint32_t stream_number,
                           PresentationTimes* times) {
  PacketCursor cursor(data, size);
  return ReadPacket(&cursor, stream_number, times);
}

double FrameRateFromTimes(const PresentationTimes& times) {
  uint32_t span = times.Span();
  if (times.count < 2 || span == 0) return 0.0;
  double rate = static_cast<double>(times.count - 1) * 1000.0 / span;
  rate = std::round(rate * 1000.0) / 1000.0;
  double nearest = rate;
  double distance = 0;
  bool snapped = false;
  for (double common : kCommonRates) {
    double d = std::fabs(rate - common);
    if (d <= common * kSnapTolerance && (!snapped || d < distance)) {
      nearest = common;
      distance = d;
      snapped = true;
    }
  }
  return nearest;
}

}  // namespace klarvo::asf
