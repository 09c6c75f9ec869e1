// Builders for ASF test files: a Header Object with its sub-objects, the
// Data Object and index objects, each with its size patched in (or written
// wrong on purpose where a test says so).
#ifndef KLARVO_TESTS_PARSERS_ASF_ASF_FIXTURES_H
#define KLARVO_TESTS_PARSERS_ASF_ASF_FIXTURES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parsers/asf/asf_guids.h"
#include "parsers/asf/asf_parser.h"
#include "support/byte_writer.h"
#include "support/test_sources.h"

namespace klarvo::test::asf_fixture {

using Body = ByteWriter::Body;
using namespace klarvo::asf;

constexpr Guid kGuidDataObject = {
    0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kGuidCommandMedia = {
    0x59DACFC0, 0x59E6, 0x11D0, {0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
constexpr Guid kGuidNoErrorCorrection = {
    0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kGuidReserved1 = {
    0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kGuidOther = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// The Header Object around its sub-objects (the count is not consulted).
inline void Header(ByteWriter& w, const Body& body) {
  w.ObjectLE(kGuidHeaderObject, [&](ByteWriter& h) {
    h.U32LE(0).U8(1).U8(2);
    body(h);
  });
}

inline void FileProperties(ByteWriter& w, uint64_t play_duration, uint32_t preroll_ms,
                           uint32_t flags, uint32_t packet_size = 3200) {
  w.ObjectLE(kGuidFilePropertiesObject, [&](ByteWriter& o) {
    o.Zeros(16);  // file ID
    o.U64LE(0);   // file size
    o.U64LE(0);   // creation date
    o.U64LE(1);   // data packets
    o.U64LE(play_duration);
    o.U64LE(play_duration);  // send duration
    o.U32LE(preroll_ms).U32LE(0);
    o.U32LE(flags);
    o.U32LE(packet_size).U32LE(packet_size).U32LE(1000000);
  });
}

constexpr uint32_t kFlagSeekable = 2;

// The common head of a Stream Properties object; type_specific writes its
// data, whose length is patched in.
inline void StreamProperties(ByteWriter& w, const Guid& type, uint16_t number,
                             const Body& type_specific, uint32_t error_correction = 0) {
  w.ObjectLE(kGuidStreamPropertiesObject, [&](ByteWriter& o) {
    o.GuidLE(type).GuidLE(kGuidNoErrorCorrection).U64LE(0);
    size_t length_at = o.Mark();
    o.U32LE(0).U32LE(error_correction).U16LE(number).U32LE(0);
    size_t start = o.Mark();
    type_specific(o);
    o.PatchU32LE(length_at, static_cast<uint32_t>(o.Mark() - start));
    o.Fill(0xEC, error_correction);
  });
}

struct Video {
  uint16_t number = 1;
  const char* fourcc = "WMV3";
  uint32_t width = 320;
  uint32_t height = 240;
  uint16_t bpp = 24;
  uint16_t codec_data = 0;  // bytes after the 40-byte bitmap header
};

inline void VideoType(ByteWriter& o, const Video& v) {
  o.U32LE(v.width).U32LE(v.height).U8(2).U16LE(static_cast<uint16_t>(40 + v.codec_data));
  o.U32LE(40).U32LE(v.width).U32LE(v.height).U16LE(1).U16LE(v.bpp).Fourcc(v.fourcc);
  o.U32LE(0).U32LE(0).U32LE(0).U32LE(0).U32LE(0);
  o.Fill(0xCD, v.codec_data);
}

inline void VideoStream(ByteWriter& w, const Video& v) {
  StreamProperties(w, kGuidVideoMedia, v.number, [&](ByteWriter& o) { VideoType(o, v); });
}

struct Audio {
  uint16_t number = 2;
  uint16_t tag = 0x161;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint16_t extra = 10;  // cbSize and the bytes it counts
};

inline void AudioType(ByteWriter& o, const Audio& a) {
  o.U16LE(a.tag).U16LE(a.channels).U32LE(a.rate).U32LE(16000).U16LE(4).U16LE(a.bits);
  o.U16LE(a.extra).Fill(0xAB, a.extra);
}

inline void AudioStream(ByteWriter& w, const Audio& a) {
  StreamProperties(w, kGuidAudioMedia, a.number, [&](ByteWriter& o) { AudioType(o, a); });
}

// Binary Media: major type, subtype, three u32 fields, format type, format
// data (its size written in front).
inline void BinaryStream(ByteWriter& w, uint16_t number, const Guid& major, const Guid& subtype,
                         const Guid& format_type, const std::vector<uint8_t>& format) {
  StreamProperties(w, kGuidBinaryMedia, number, [&](ByteWriter& o) {
    o.GuidLE(major).GuidLE(subtype).U32LE(1).U32LE(0).U32LE(0).GuidLE(format_type);
    o.U32LE(static_cast<uint32_t>(format.size())).Bytes(format);
  });
}

// The Header Extension object; its data size is patched in.
inline void HeaderExtension(ByteWriter& w, const Body& body) {
  w.ObjectLE(kGuidHeaderExtensionObject, [&](ByteWriter& o) {
    o.GuidLE(kGuidReserved1).U16LE(6);
    size_t size_at = o.Mark();
    o.U32LE(0);
    body(o);
    o.PatchU32LE(size_at, static_cast<uint32_t>(o.Mark() - size_at - 4));
  });
}

struct Extended {
  uint16_t number = 1;
  uint32_t bit_rate = 0;
  uint64_t time_per_frame = 333667;  // 29.97 frames per second
  std::vector<std::u16string> names;
  std::vector<uint32_t> extension_info_lengths;
  Body embedded;  // writes an embedded Stream Properties object, if set
};

inline void ExtendedStreamProperties(ByteWriter& w, const Extended& e) {
  w.ObjectLE(kGuidExtendedStreamPropertiesObject, [&](ByteWriter& o) {
    o.U64LE(0).U64LE(0).U32LE(e.bit_rate).U32LE(1000).Zeros(24);
    o.U16LE(e.number).U16LE(0).U64LE(e.time_per_frame);
    o.U16LE(static_cast<uint16_t>(e.names.size()));
    o.U16LE(static_cast<uint16_t>(e.extension_info_lengths.size()));
    for (const auto& name : e.names) {
      o.U16LE(0).U16LE(static_cast<uint16_t>(name.size() * 2)).Utf16LE(name);
    }
    for (uint32_t length : e.extension_info_lengths) {
      o.GuidLE(kGuidOther).U16LE(0xFFFF).U32LE(length).Fill(0x5A, length);
    }
    if (e.embedded) e.embedded(o);
  });
}

inline void StreamBitrates(ByteWriter& w, const std::vector<std::pair<uint16_t, uint32_t>>& rates) {
  w.ObjectLE(kGuidStreamBitratePropertiesObject, [&](ByteWriter& o) {
    o.U16LE(static_cast<uint16_t>(rates.size()));
    for (const auto& [number, rate] : rates) o.U16LE(number).U32LE(rate);
  });
}

struct Codec {
  uint16_t type;
  std::u16string name;
  std::vector<uint8_t> info;
};

inline void CodecList(ByteWriter& w, const std::vector<Codec>& codecs) {
  w.ObjectLE(kGuidCodecListObject, [&](ByteWriter& o) {
    o.GuidLE(kGuidOther).U32LE(static_cast<uint32_t>(codecs.size()));
    for (const Codec& c : codecs) {
      o.U16LE(c.type).U16LE(static_cast<uint16_t>(c.name.size())).Utf16LE(c.name);
      o.U16LE(4).Utf16LE(u"desc");
      o.U16LE(static_cast<uint16_t>(c.info.size())).Bytes(c.info);
    }
  });
}

inline std::vector<uint8_t> FourccBytes(const char* code) {
  return std::vector<uint8_t>(code, code + 4);
}

// Content Description: the five texts as raw UTF-16 bytes, lengths in bytes.
inline void ContentDescription(ByteWriter& w, const std::vector<std::vector<uint8_t>>& texts) {
  w.ObjectLE(kGuidContentDescriptionObject, [&](ByteWriter& o) {
    for (const auto& t : texts) o.U16LE(static_cast<uint16_t>(t.size()));
    for (const auto& t : texts) o.Bytes(t);
  });
}

inline std::vector<uint8_t> Utf16Bytes(const std::u16string& text, bool terminator) {
  ByteWriter w;
  w.Utf16LE(text);
  if (terminator) w.U16LE(0);
  return w.Take();
}

struct Descriptor {
  std::u16string name;
  uint16_t type;
  std::vector<uint8_t> value;
};

inline void ExtendedContentDescription(ByteWriter& w, const std::vector<Descriptor>& items) {
  w.ObjectLE(kGuidExtendedContentDescriptionObject, [&](ByteWriter& o) {
    o.U16LE(static_cast<uint16_t>(items.size()));
    for (const Descriptor& d : items) {
      auto name = Utf16Bytes(d.name, true);
      o.U16LE(static_cast<uint16_t>(name.size())).Bytes(name);
      o.U16LE(d.type).U16LE(static_cast<uint16_t>(d.value.size())).Bytes(d.value);
    }
  });
}

// A Data Object with a few payload bytes (its size counts them).
inline void DataObject(ByteWriter& w, size_t payload = 50) {
  w.ObjectLE(kGuidDataObject,
             [&](ByteWriter& o) { o.Zeros(16).U64LE(1).U16LE(0x0101).Fill(0x82, payload); });
}

inline void IndexObject(ByteWriter& w, const Guid& id) {
  w.ObjectLE(id, [&](ByteWriter& o) { o.Zeros(16).U64LE(10000000).U32LE(1).U32LE(0); });
}

// A whole file: the header around body, then a Data Object, then tail.
inline std::vector<uint8_t> File(const Body& body, const Body& tail = nullptr) {
  ByteWriter w;
  Header(w, body);
  DataObject(w);
  if (tail) tail(w);
  return w.Take();
}

inline std::unique_ptr<PropertyStore> Parse(const std::vector<uint8_t>& bytes, int32_t type = 0) {
  return ParseWith<AsfParser>(bytes, type);
}

}  // namespace klarvo::test::asf_fixture

#endif
