// The presentation times of one stream's media objects, read from the first
// data packets of an ASF file, and the frame rate they imply. Used for video
// streams whose header states no average time per frame.
#ifndef KLARVO_PARSERS_ASF_ASF_PAYLOAD_TIMES_H
#define KLARVO_PARSERS_ASF_ASF_PAYLOAD_TIMES_H

#include <cstddef>
#include <cstdint>

namespace klarvo::asf {

// Size of the Data Object's own fields before its first packet: identifier
// (16), size (8), file ID (16), total data packets (8) and reserved (2).
constexpr uint32_t kDataObjectHeaderSize = 50;
// How much of the data is looked at: at most this many bytes and packets.
constexpr uint32_t kMaxPayloadScanBytes = 256 * 1024;
constexpr uint32_t kMaxPayloadScanPackets = 64;
// Times enough for the rate: over two seconds, whole milliseconds tell the
// common rates apart (29.97 from 30 needs the span to 0.1 %).
constexpr uint32_t kEnoughTimeSpanMs = 2000;

// What the frame rate needs of the presentation times gathered: how many
// there are, the earliest and the latest.
struct PresentationTimes {
  uint64_t count = 0;
  uint32_t earliest = 0;
  uint32_t latest = 0;

  void Add(uint32_t time) {
    if (count == 0 || time < earliest) earliest = time;
    if (count == 0 || time > latest) latest = time;
    ++count;
  }
  // The span of the times (latest − earliest), 0 when there are none.
  uint32_t Span() const { return count == 0 ? 0 : latest - earliest; }
};

// Adds to times the presentation time (milliseconds) of every media object
// of stream_number that begins in the packet of size bytes at data; false
// when the packet cannot be parsed.
bool ReadPresentationTimes(const uint8_t* data, size_t size, uint32_t stream_number,
                           PresentationTimes* times);

// (frames − 1) ÷ the span of times in seconds, rounded to three decimals and
// snapped to the nearest common rate within 0.5 % of it; 0 when there are
// fewer than two distinct times.
double FrameRateFromTimes(const PresentationTimes& times);

}  // namespace klarvo::asf

#endif
