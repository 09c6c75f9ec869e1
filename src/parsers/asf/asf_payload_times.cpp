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

}  // namespace

bool ReadPresentationTimes(const uint8_t* data, size_t size, uint32_t stream_number,
                           PresentationTimes* times) {
  // The packet is walked by pointer: each step is checked against its end
  // before it is taken.
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  if (end - p < 1) return false;
  uint32_t first = *p++;
  if ((first & kErrorCorrectionPresent) != 0) {
    // The error correction data, then the length type flags.
    uint32_t skip = first & kErrorCorrectionLengthMask;
    if (skip >= static_cast<size_t>(end - p)) return false;
    p += skip;
    first = *p++;
  }
  // Length type flags, property flags, then the packet length, sequence and
  // padding length fields of the widths the flags code, the send time (4)
  // and the duration (2).
  uint32_t length_flags = first;
  if (end - p < 1) return false;
  uint32_t property_flags = *p++;
  uint32_t packet_length_width = kCodedWidth[(length_flags >> 5) & 3];
  uint32_t sequence_width = kCodedWidth[(length_flags >> 1) & 3];
  uint32_t padding_width = kCodedWidth[(length_flags >> 3) & 3];
  uint32_t header_rest = packet_length_width + sequence_width + padding_width + 6;
  if (header_rest > static_cast<size_t>(end - p)) return false;
  uint32_t padding = FieldBefore(end, p + packet_length_width + sequence_width, padding_width);
  p += header_rest;
  if (padding > static_cast<size_t>(end - p)) return false;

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
    if (end - p < 1) return false;
    uint32_t payload_flags = *p++;
    count = payload_flags & kPayloadCountMask;
    length_width = kCodedWidth[payload_flags >> 6];
  }

  // Where the padding begins: the single payload of a packet ends there.
  const uint8_t* payload_end = end - padding;
  for (uint32_t i = 0; i < count; ++i) {
    if (fields_width > static_cast<size_t>(end - p)) return false;
    uint32_t number = p[0] & kStreamNumberMask;
    uint32_t replicated = FieldBefore(end, p + replicated_at, replicated_width);
    const uint8_t* fields = p;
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
    // The payload data is stepped over: only a compressed payload's
    // sub-payload sizes are looked at.
    const uint8_t* payload = p;
    p += length;
    if (number != stream_number) continue;
    uint32_t offset = FieldBefore(end, fields + offset_at, offset_width);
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
