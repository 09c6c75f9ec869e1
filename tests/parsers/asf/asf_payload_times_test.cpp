// Presentation times from ASF data packets, and the frame rate they imply.
#include "parsers/asf/asf_payload_times.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/byte_writer.h"

namespace klarvo::asf {
namespace {

using test::ByteWriter;

constexpr uint32_t kPacketSize = 64;

// A packet of kPacketSize bytes: no error correction data, fixed-size
// (length, sequence and padding length each one byte), then payloads whose
// numbers and offsets are one byte and replicated data length one byte.
std::vector<uint8_t> Packet(bool multiple, const ByteWriter::Body& payloads, uint8_t padding = 0) {
  ByteWriter w;
  w.U8(0x82).U8(0).U8(0);  // error correction: two bytes
  uint8_t length_flags = (multiple ? 0x01 : 0) | (1 << 1) | (1 << 3) | (1 << 5);
  w.U8(length_flags).U8(0x55);  // replicated data length, offset, object number, stream: bytes
  w.U8(kPacketSize).U8(0).U8(padding).U32LE(0).U16LE(0);
  payloads(w);
  std::vector<uint8_t> bytes = w.Take();
  bytes.resize(kPacketSize, 0);
  return bytes;
}

// One payload piece: stream, object number, offset, replicated data with
// the object's size and presentation time.
void Piece(ByteWriter& w, uint8_t stream, uint8_t object, uint8_t offset, uint32_t time) {
  w.U8(stream).U8(object).U8(offset).U8(8).U32LE(1000).U32LE(time);
}

// The times gathered from a list, as a scan gathers them.
PresentationTimes TimesOf(std::initializer_list<uint32_t> list) {
  PresentationTimes times;
  for (uint32_t time : list) times.Add(time);
  return times;
}

TEST(AsfPayloadTimesTest, SinglePayloadsMultiplePayloadsAndCompressedPayloads) {
  PresentationTimes times;
  // A single payload that begins a media object of stream 2.
  auto single = Packet(
      false, [](ByteWriter& w) { Piece(w, 0x82, 1, 0, 40); }, 10);
  ASSERT_TRUE(ReadPresentationTimes(single.data(), single.size(), 2, &times));
  // Two payloads: the video object starts; the audio one is another stream;
  // a later piece (offset 5) begins nothing.
  auto multiple = Packet(true, [](ByteWriter& w) {
    w.U8(0x43);  // three payloads, lengths as bytes
    Piece(w, 2, 2, 0, 80);
    w.U8(4).U32LE(0);
    Piece(w, 1, 7, 0, 81);
    w.U8(2).U16LE(0);
    Piece(w, 2, 1, 5, 99);
    w.U8(1).U8(0);
  });
  ASSERT_TRUE(ReadPresentationTimes(multiple.data(), multiple.size(), 2, &times));
  // A compressed payload: the offset field is the time, the one replicated
  // byte the delta, and each sub-payload an object.
  auto compressed = Packet(true, [](ByteWriter& w) {
    w.U8(0x41);
    w.U8(2).U8(3).U8(120).U8(1).U8(40);  // stream 2, time 120, delta 40
    w.U8(9).U8(2).U16LE(0).U8(3).Zeros(3).U8(1).U8(0);
  });
  ASSERT_TRUE(ReadPresentationTimes(compressed.data(), compressed.size(), 2, &times));
  // 40, 80, 120, 160 and 200.
  EXPECT_EQ(times.count, 5u);
  EXPECT_EQ(times.earliest, 40u);
  EXPECT_EQ(times.latest, 200u);

  // A payload length past the packet's end: the packet cannot be parsed.
  auto broken = Packet(true, [](ByteWriter& w) {
    w.U8(0x41);
    Piece(w, 2, 1, 0, 5);
    w.U8(200);
  });
  EXPECT_FALSE(ReadPresentationTimes(broken.data(), broken.size(), 2, &times));
}

TEST(AsfPayloadTimesTest, FrameRateIsSnappedToTheNearestCommonRate) {
  auto rate_of = [](uint32_t frames, double period_ms) {
    PresentationTimes times;
    for (uint32_t i = 0; i < frames; ++i) times.Add(static_cast<uint32_t>(i * period_ms + 0.5));
    return FrameRateFromTimes(times);
  };
  // Two seconds of whole-millisecond times tell 29.97 from 30.
  EXPECT_EQ(rate_of(51, 40.0), 25.0);
  EXPECT_EQ(rate_of(61, 1001.0 / 30), 29.97);
  EXPECT_EQ(rate_of(61, 1000.0 / 30), 30.0);
  EXPECT_EQ(rate_of(48, 1001.0 / 24), 23.976);
  EXPECT_EQ(rate_of(121, 1001.0 / 60), 59.94);
  EXPECT_EQ(rate_of(12, 1000.0 / 24), 24.0);  // 24.017 is nearer 24 than 23.976
  EXPECT_EQ(rate_of(10, 1000.0 / 15), 15.0);
  EXPECT_EQ(rate_of(11, 1000.0 / 7), 6.998);  // no common rate near: as measured
  EXPECT_EQ(FrameRateFromTimes(TimesOf({5})), 0.0);
  EXPECT_EQ(FrameRateFromTimes(TimesOf({5, 5, 5})), 0.0);
  // Out of order (B-frames): the span of the times counts.
  EXPECT_EQ(FrameRateFromTimes(TimesOf({0, 80, 40, 120})), 25.0);
}

}  // namespace
}  // namespace klarvo::asf
