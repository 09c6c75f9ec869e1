#include "parsers/realmedia/realmedia_parser.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "model/codec_names.h"
#include "model/fourcc.h"
#include "model/tag_text.h"
#include "model/wave_format.h"
#include "parsers/realmedia/real_audio_header.h"
#include "parsers/realmedia/record_fields.h"
#include "platform/text.h"

namespace klarvo {
namespace {

constexpr uint32_t kFourccFileHeader = Fourcc(".RMF");
constexpr uint32_t kFourccFileProperties = Fourcc("PROP");
constexpr uint32_t kFourccContent = Fourcc("CONT");
constexpr uint32_t kFourccMediaProperties = Fourcc("MDPR");

// The .RMF chunk's number-of-headers field is 16 bits wide in a chunk of
// this size and 32 bits wide otherwise.
constexpr uint32_t kShortFileHeaderSize = 16;

// Stream MIME types, compared whole.
constexpr char kRealAudioMime[] = "audio/x-pn-realaudio";
constexpr char kRealVideoMime[] = "video/x-pn-realvideo";

// RealVideo type-specific data, offsets from its first byte.
constexpr size_t kVideoCodecOffset = 8;
constexpr size_t kVideoWidthOffset = 12;
constexpr size_t kVideoHeightOffset = 14;
constexpr size_t kVideoFrameRateOffset = 22;
// Frame rates above this are 16.16 fixed point; others are whole numbers.
constexpr uint32_t kFixedPointFrameRate = 0x10000;

// A stand-alone file's title and author each fit in this buffer with a
// terminator to spare.
constexpr size_t kShortTextBuffer = 257;
// A stand-alone version-4 or version-5 file is decoded from its first bytes;
// fewer than kMinFileHeadRead of them are not decoded.
constexpr uint32_t kFileHeadSize = 256;
constexpr uint32_t kMinFileHeadRead = 101;
// Texts and type-specific records up to this size are read into a buffer on
// the stack.
constexpr uint32_t kShortRecord = 256;

bool MimeIs(const uint8_t* mime, size_t length, const char* expected) {
  const size_t expectedLength = std::strlen(expected);
  return length == expectedLength && std::memcmp(mime, expected, length) == 0;
}

}  // namespace

RealMediaParser::RealMediaParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store) {}

int32_t RealMediaParser::Parse() {
  uint32_t id = reader_->ReadU32BE();
  if (id != kFourccFileHeader && id != kRealAudioSignature) return kFail;
  uint32_t size = reader_->ReadU32BE();
  uint64_t chunkStart = 0;
  uint64_t previous = 0;
  bool hasPrevious = false;

  while (reader_->Tell() < reader_->GetSize()) {
    if (id == kRealAudioSignature) {
      // A stand-alone RealAudio file is one header: back to just after the
      // signature, read it, and stop. A failure here leaves what the
      // header gave.
      reader_->Skip(-4);
      ReadRealAudioFile();
      break;
    }
    switch (id) {
      case kFourccFileHeader: ReadFileHeader(size); break;
      case kFourccFileProperties: ReadFileProperties(); break;
      case kFourccContent:
        if (!ReadContentDescription()) return kFail;
        break;
      case kFourccMediaProperties:
        if (!ReadMediaProperties()) return kFail;
        break;
      default: break;  // the data chunk and everything else are passed over
    }
    // The distance to the chunk's end, in the 32 bits of its size field. A
    // chunk that ends before the reader ends the walk.
    const int32_t toEnd = static_cast<int32_t>(static_cast<uint32_t>(chunkStart) + size -
                                               static_cast<uint32_t>(reader_->Tell()));
    if (toEnd < 0) break;
    if (toEnd > 0) reader_->Skip(toEnd);

    // At the end there is no further header: the walk would end after
    // reading one anyway, as the position cannot move back.
    if (reader_->Tell() >= reader_->GetSize()) break;
    chunkStart = reader_->Tell();
    id = reader_->ReadU32BE();
    size = reader_->ReadU32BE();
    reader_->ReadU16BE();  // object version
    // A header that moved nothing means the data has ended, whatever size
    // the source claims.
    if (hasPrevious && reader_->Tell() == previous) break;
    previous = reader_->Tell();
    hasPrevious = true;
  }

  if (has_video_ == 0 && has_audio_ == 0) return kFail;
  // A stand-alone RealAudio file is one audio stream; a RealMedia file has
  // one media properties chunk per stream.
  if (video_streams_ == 0 && audio_streams_ == 0 && has_audio_ == 1) audio_streams_ = 1;
  store_->SetUInt32(prop::kVideoStreamCount, video_streams_);
  store_->SetUInt32(prop::kAudioStreamCount, audio_streams_);
  store_->SetUInt32(prop::kSubtitleStreamCount, 0);
  store_->SetInt32(prop::kHasVideo, has_video_);
  store_->SetInt32(prop::kHasAudio, has_audio_);
  store_->SetInt32(prop::kSeekable, 1);
  if (has_audio_ == 1) store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_REALAUDIO);
  if (has_video_ == 1) store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_REALMEDIA);
  return kOk;
}

void RealMediaParser::ReadFileHeader(uint32_t size) {
  reader_->Skip(6);  // object version and file version
  if (size == kShortFileHeaderSize) {
    reader_->ReadU16BE();  // number of headers
  } else {
    reader_->ReadU32BE();
  }
}

void RealMediaParser::ReadFileProperties() {
  reader_->ReadU32BE();  // maximum bit rate
  reader_->Skip(16);     // average bit rate, packet sizes, packet count
  store_->SetUInt32(prop::kDuration, reader_->ReadU32BE());
}

bool RealMediaParser::ReadContentDescription() {
  // Title, author, copyright and comment, each with a 16-bit length.
  for (PropertyId id : {prop::kTitle, prop::kAuthor, prop::kCopyright, prop::kComment}) {
    const uint16_t length = reader_->ReadU16BE();
    if (length == 0) continue;
    if (length > reader_->Remaining()) return false;
    // Short texts, as most are, are read into a buffer on the stack.
    uint8_t short_text[kShortRecord];
    std::vector<uint8_t> long_text;
    uint8_t* text = short_text;
    if (length > sizeof short_text) {
      long_text.resize(length);
      text = long_text.data();
    }
    if (reader_->ReadBytes(text, length) != length) return false;
    SetTextProperty(id, text, length);
  }
  return true;
}

bool RealMediaParser::ReadMediaProperties() {
  reader_->Skip(6);  // stream number and maximum bit rate
  const uint32_t averageBitRate = reader_->ReadU32BE();
  reader_->Skip(20);  // packet sizes, start time, preroll, duration

  // Stream name and MIME type, each a length byte and text. An empty one
  // reads nothing.
  uint8_t name[255];
  const uint8_t nameLength = reader_->ReadU8();
  if (nameLength > 0 && reader_->ReadBytes(name, nameLength) != nameLength) return false;
  uint8_t mime[255];
  const uint8_t mimeLength = reader_->ReadU8();
  if (mimeLength > 0 && reader_->ReadBytes(mime, mimeLength) != mimeLength) return false;

  // Type-specific data that cannot be had drops the stream, not the file.
  const uint32_t dataLength = reader_->ReadU32BE();
  const uint64_t remaining = reader_->Remaining();
  if (dataLength > remaining) {
    // Too long for the source: consume what is left, as reading it would.
    reader_->Skip(static_cast<int64_t>(remaining));
    return true;
  }
  // Records of the usual few dozen bytes are read into a buffer on the
  // stack, larger ones onto the heap.
  uint8_t short_data[kShortRecord];
  std::unique_ptr<uint8_t[]> long_data;
  uint8_t* data = short_data;
  if (dataLength > sizeof short_data) {
    long_data.reset(new (std::nothrow) uint8_t[dataLength]);
    if (!long_data) return true;
    data = long_data.get();
  }
  uint32_t got = 0;
  if (!reader_->Read(data, dataLength, &got) || got != dataLength) return true;

  if (MimeIs(mime, mimeLength, kRealAudioMime)) {
    ++audio_streams_;
    if (ReadRealAudioInfo(data, dataLength)) has_audio_ = 1;
    store_->SetUInt32(prop::kAudioBitrate, averageBitRate);
  } else if (MimeIs(mime, mimeLength, kRealVideoMime)) {
    ++video_streams_;
    has_video_ = 1;
    ReadRealVideoRecord(data, dataLength, averageBitRate);
  }
  return true;
}

void RealMediaParser::ReadRealVideoRecord(const uint8_t* data, size_t length,
                                          uint32_t averageBitRate) {
  // A field that does not lie wholly inside the record reads as 0.
  const realmedia::RecordFields record(data, length);
  uint32_t rate = record.U32BE(kVideoFrameRateOffset);
  uint16_t width = record.U16BE(kVideoWidthOffset);
  uint16_t height = record.U16BE(kVideoHeightOffset);
  uint8_t code[4];
  record.Code(kVideoCodecOffset, code);
  store_->SetDouble(prop::kFrameRate, rate > kFixedPointFrameRate ? rate / 65536.0 : rate);
  store_->SetUInt16(prop::kPictureWidth, width);
  store_->SetUInt16(prop::kPictureHeight, height);
  char16_t codecName[kFourccTextSize] = {};
  store_->SetString(prop::kVideoCodecName, FourccToText(code, codecName));
  store_->SetString(prop::kVideoCodecId, FourccCodecId(code));
  store_->SetUInt32(prop::kVideoBitrate, averageBitRate);
}

bool RealMediaParser::ReadRealAudioInfo(const uint8_t* data, size_t length) {
  WaveFormat format;
  uint8_t code[4] = {};
  if (!DecodeRealAudioHeader(data, length, &format, code)) return false;
  if (code[0] != 0) store_->SetString(prop::kAudioCodecId, FourccCodecId(code));
  // Tag 0 stands for a codec code outside the table: no name.
  store_->SetString(prop::kAudioCodecName,
                    format.formatTag != 0 ? FormatTagName(format.formatTag) : u"");
  SetAudioFormat(store_, format);
  return true;
}

bool RealMediaParser::ReadRealAudioFile() {
  const uint16_t version = reader_->ReadU16BE();
  if (version == 4 || version == 5) {
    // The header is decoded from the file's first bytes; then the reader
    // goes over it again for the duration and the texts.
    reader_->Seek(0, kSeekBegin);
    uint8_t head[kFileHeadSize];
    uint32_t got = 0;
    if (reader_->Read(head, sizeof head, &got) && got >= kMinFileHeadRead) {
      if (!ReadRealAudioInfo(head, got)) return false;
    }
    has_audio_ = 1;

    reader_->Seek(6, kSeekBegin);
    reader_->Skip(22);
    const uint32_t numerator = reader_->ReadU32BE();
    const uint32_t denominator = reader_->ReadU32BE();
    if (denominator != 0) {
      // Minutes as a fraction; the whole minutes' low 32 bits, in ms.
      const uint64_t quotient = static_cast<uint64_t>(numerator) * 60 / denominator;
      store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(quotient) * 1000u);
    }
    reader_->Skip(20);
    // Interleaver and codec codes, each a length byte and text, then three
    // bytes before the title.
    const uint8_t interleaverLength = reader_->ReadU8();
    reader_->Skip(interleaverLength);
    const uint8_t codecLength = reader_->ReadU8();
    reader_->Skip(static_cast<int64_t>(codecLength) + 3);
    return ReadShortTextProperty(prop::kTitle) && ReadShortTextProperty(prop::kAuthor);
  }
  if (version <= 3) {
    has_audio_ = 1;
    store_->SetString(prop::kAudioCodecName, u"Real Audio");
    reader_->ReadU16BE();  // not used
    WaveFormat format;
    format.channels = reader_->ReadU16BE();
    format.bitsPerSample = static_cast<uint16_t>(reader_->ReadU32BE());
    format.samplesPerSec = reader_->ReadU32BE() >> 3;
    SetAudioFormat(store_, format);
    store_->SetUInt32(prop::kDuration, reader_->ReadU32BE());
    return ReadShortTextProperty(prop::kTitle) && ReadShortTextProperty(prop::kAuthor);
  }
  // A later version is not known: nothing is taken from it.
  return true;
}

bool RealMediaParser::ReadShortTextProperty(PropertyId id) {
  const uint8_t length = reader_->ReadU8();
  if (length == 0) return true;
  uint8_t text[kShortTextBuffer] = {};
  if (reader_->ReadBytes(text, length) != length) return false;
  SetTextProperty(id, text, length);
  return true;
}

void RealMediaParser::SetTextProperty(PropertyId id, const uint8_t* bytes, size_t n) {
  store_->SetString(id, DecodeLegacyText(bytes, n));
}

}  // namespace klarvo
