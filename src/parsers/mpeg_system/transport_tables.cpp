#include "parsers/mpeg_system/transport_tables.h"

#include <array>

#include "io/byte_reader.h"

namespace klarvo {
namespace {

constexpr size_t kCrcSize = 4;
// After the 3-byte header: table id extension (2), version (1), section
// number (1), last section number (1).
constexpr size_t kLongHeaderSize = 8;
constexpr size_t kProgramEntrySize = 4;
// Program map: PCR PID (2) and program info length (2) after the long
// header; each stream entry holds type (1), PID (2), ES info length (2).
constexpr size_t kProgramMapFixedSize = kLongHeaderSize + 4;
constexpr size_t kStreamEntrySize = 5;
constexpr uint16_t kPidMask = 0x1FFF;
constexpr uint16_t kLengthMask = 0x0FFF;
// section_syntax_indicator: the long form with a CRC.
constexpr uint8_t kSectionSyntax = 0x80;

// Descriptor tags.
constexpr uint8_t kTagRegistration = 0x05;
constexpr uint8_t kTagTeletext = 0x56;
constexpr uint8_t kTagSubtitling = 0x59;
constexpr uint8_t kTagAc3 = 0x6A;
constexpr uint8_t kTagEnhancedAc3 = 0x7A;
constexpr uint8_t kTagDts = 0x7B;

// The section CRC a byte at a time: entry b is the register after the
// eight steps that shift b out at the top (polynomial 0x04C11DB7).
constexpr std::array<uint32_t, 256> SectionCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t crc = b << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000) != 0 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    table[b] = crc;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kSectionCrcTable = SectionCrcTable();

constexpr uint32_t Tag(const char (&c)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}
// Registration format identifiers.
constexpr uint32_t kRegAc3 = Tag("AC-3");
constexpr uint32_t kRegEac3 = Tag("EAC3");
constexpr uint32_t kRegDts1 = Tag("DTS1");
constexpr uint32_t kRegDts2 = Tag("DTS2");
constexpr uint32_t kRegDts3 = Tag("DTS3");
constexpr uint32_t kRegHevc = Tag("HEVC");
// Splice information (cue messages) is registered as CUEI; its stream type
// 0x86 is DTS only elsewhere.
constexpr uint32_t kRegCuei = Tag("CUEI");

struct TypeCodec {
  uint8_t type;
  EsCodec codec;
};
// Stream types that name their codec alone.
constexpr TypeCodec kStreamTypes[] = {
    {0x01, EsCodec::kMpegVideo},  // MPEG-1 video
    {0x02, EsCodec::kMpegVideo},  // MPEG-2 video
    {0x03, EsCodec::kMpegAudio},  // MPEG-1 audio
    {0x04, EsCodec::kMpegAudio},  // MPEG-2 audio
    {0x0F, EsCodec::kAacAdts},    // AAC in ADTS frames
    {0x11, EsCodec::kAacLatm},    // AAC in LATM/LOAS
    {0x1B, EsCodec::kH264},      {0x24, EsCodec::kH265},     {0x81, EsCodec::kAc3},
    {0x82, EsCodec::kDts},       {0x85, EsCodec::kDts},       // DTS-HD high resolution
    {0x86, EsCodec::kDts},                                    // DTS-HD master audio
    {0x87, EsCodec::kEac3},      {0x90, EsCodec::kSubtitle},  // presentation graphics
};
constexpr uint8_t kTypePrivateData = 0x06;
constexpr uint8_t kTypeDtsHdMaster = 0x86;

// The codec a descriptor loop names for a private-data stream.
EsCodec CodecFromDescriptors(const uint8_t* d, size_t size, uint32_t* registration) {
  EsCodec found = EsCodec::kUnknown;
  size_t at = 0;
  while (size - at >= 2) {
    uint8_t tag = d[at];
    size_t length = d[at + 1];
    if (length > size - at - 2) break;
    const uint8_t* body = d + at + 2;
    switch (tag) {
      case kTagRegistration:
        if (length >= 4) *registration = LoadU32BE(body);
        break;
      case kTagAc3: found = EsCodec::kAc3; break;
      case kTagEnhancedAc3: found = EsCodec::kEac3; break;
      case kTagDts: found = EsCodec::kDts; break;
      case kTagSubtitling:
      case kTagTeletext: found = EsCodec::kSubtitle; break;
      default: break;
    }
    at += 2 + length;
  }
  return found;
}

EsCodec CodecFromRegistration(uint32_t registration) {
  switch (registration) {
    case kRegAc3: return EsCodec::kAc3;
    case kRegEac3: return EsCodec::kEac3;
    case kRegDts1:
    case kRegDts2:
    case kRegDts3: return EsCodec::kDts;
    case kRegHevc: return EsCodec::kH265;
    default: return EsCodec::kUnknown;
  }
}

// A long-form section of table id table, intact: its body between the long
// header and the CRC.
bool SectionBody(const uint8_t* section, size_t size, uint8_t table, const uint8_t** body,
                 size_t* body_size) {
  if (size < kLongHeaderSize + kCrcSize || section[0] != table ||
      (section[1] & kSectionSyntax) == 0) {
    return false;
  }
  size_t whole = SectionSize(section);
  if (whole > size || whole < kLongHeaderSize + kCrcSize) return false;
  if (SectionCrc(section, whole) != 0) return false;
  *body = section + kLongHeaderSize;
  *body_size = whole - kLongHeaderSize - kCrcSize;
  return true;
}

}  // namespace

uint32_t SectionCrc(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kSectionCrcTable[(crc >> 24) ^ data[i]];
  return crc;
}

size_t SectionSize(const uint8_t* data) {
  return kSectionHeaderSize + (LoadU16BE(data + 1) & kLengthMask);
}

bool ReadProgramAssociation(const uint8_t* section, size_t size, uint16_t* programNumber,
                            uint16_t* pmtPid) {
  const uint8_t* body = nullptr;
  size_t body_size = 0;
  if (!SectionBody(section, size, kTableProgramAssociation, &body, &body_size)) return false;
  for (size_t at = 0; body_size - at >= kProgramEntrySize; at += kProgramEntrySize) {
    uint16_t number = LoadU16BE(body + at);
    if (number == 0) continue;  // the network information PID
    *programNumber = number;
    *pmtPid = LoadU16BE(body + at + 2) & kPidMask;
    return true;
  }
  return false;
}

bool ReadProgramMap(const uint8_t* section, size_t size, std::vector<ProgramStream>* streams) {
  const uint8_t* body = nullptr;
  size_t body_size = 0;
  if (!SectionBody(section, size, kTableProgramMap, &body, &body_size)) return false;
  if (body_size < kProgramMapFixedSize - kLongHeaderSize) return false;
  size_t info_length = LoadU16BE(body + 2) & kLengthMask;
  size_t at = kProgramMapFixedSize - kLongHeaderSize;
  if (info_length > body_size - at) return false;
  uint32_t program_registration = 0;
  CodecFromDescriptors(body + at, info_length, &program_registration);
  at += info_length;
  streams->clear();
  while (body_size - at >= kStreamEntrySize) {
    ProgramStream stream;
    stream.streamType = body[at];
    stream.pid = LoadU16BE(body + at + 1) & kPidMask;
    size_t es_length = LoadU16BE(body + at + 3) & kLengthMask;
    at += kStreamEntrySize;
    if (es_length > body_size - at) return false;
    stream.codec = ClassifyStream(stream.streamType, body + at, es_length, program_registration);
    streams->push_back(stream);
    at += es_length;
  }
  return true;
}

EsCodec ClassifyStream(uint8_t streamType, const uint8_t* descriptors, size_t size,
                       uint32_t programRegistration) {
  uint32_t registration = 0;
  EsCodec described = CodecFromDescriptors(descriptors, size, &registration);
  if (streamType == kTypePrivateData) {
    if (described != EsCodec::kUnknown) return described;
    return CodecFromRegistration(registration);
  }
  if (streamType == kTypeDtsHdMaster &&
      (programRegistration == kRegCuei || registration == kRegCuei)) {
    return EsCodec::kUnknown;
  }
  for (const TypeCodec& row : kStreamTypes) {
    if (row.type == streamType) return row.codec;
  }
  return EsCodec::kUnknown;
}

}  // namespace klarvo
