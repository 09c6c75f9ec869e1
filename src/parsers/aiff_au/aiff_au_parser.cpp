#include "parsers/aiff_au/aiff_au_parser.h"

#include <algorithm>
#include <memory>
#include <string>

#include "io/memory_source.h"
#include "model/codec_names.h"
#include "model/tag_text.h"
#include "model/wave_format.h"
#include "parsers/aiff_au/aiff_au_values.h"
#include "parsers/aiff_au/aiff_word_scan.h"
#include "parsers/codecs/legacy_text.h"
#include "parsers/mpeg_audio/id3_tags.h"
#include "platform/text.h"

namespace klarvo {
namespace {

// Room for the decimal digits of any 32-bit number.
constexpr size_t kDecimalDigits = 10;

// Appends the decimal digits of value at out; the position after them.
char16_t* AppendDecimal(uint32_t value, char16_t* out) {
  char16_t digits[kDecimalDigits];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// "PCM(16 bits)": the name of plain AIFF's uncompressed samples.
void StorePcmName(PropertyStore* store, uint32_t bits) {
  char16_t name[sizeof "PCM( bits)" + kDecimalDigits];
  char16_t* end = name;
  for (char16_t c : u"PCM(") {
    if (c != 0) *end++ = c;
  }
  end = AppendDecimal(bits, end);
  for (char16_t c : u" bits)") {
    if (c != 0) *end++ = c;
  }
  store->SetString(prop::kAudioCodecName, name, static_cast<size_t>(end - name));
}

}  // namespace

AiffAuParser::AiffAuParser(ByteReader* reader, PropertyStore* store)
    : reader_(reader), store_(store) {}

int32_t AiffAuParser::Parse() {
  uint32_t magic = reader_->ReadU32BE();
  file_size_ = reader_->GetSize();
  switch (magic) {
    case kFourccForm: return ParseAiff();
    case kMagicAu: return ParseAu(false);
    case kMagicAuSwapped: return ParseAu(true);  // ".snd" stored byte-reversed
    case kMagicAuDecSwapped: return ParseAu(true);
    default: return kFail;
  }
}

int32_t AiffAuParser::ParseAu(bool little_endian) {
  auto read_field = [this, little_endian] {
    return little_endian ? reader_->ReadU32LE() : reader_->ReadU32BE();
  };
  uint32_t data_offset = read_field();
  read_field();  // data size: often unset, so the duration is measured from the file size
  uint32_t encoding_code = read_field();
  uint32_t sample_rate = read_field();
  uint32_t channels = read_field();

  const AuEncoding& encoding = LookupAuEncoding(encoding_code);
  WaveFormat format;
  format.channels = static_cast<uint16_t>(channels);
  format.samplesPerSec = sample_rate;
  format.bitsPerSample = static_cast<uint16_t>(encoding.bytes_per_sample * 8);
  SetAudioFormat(store_, format);
  store_->SetString(prop::kAudioCodecName, encoding.name);
  char16_t code[kDecimalDigits];
  store_->SetString(prop::kAudioCodecId, code,
                    static_cast<size_t>(AppendDecimal(encoding_code, code) - code));

  // The samples run from the data offset to the end of the file. An offset
  // beyond the end leaves nothing to measure.
  uint64_t frame_bytes = uint64_t{encoding.bytes_per_sample} * channels;
  if (frame_bytes != 0 && sample_rate != 0 && data_offset <= file_size_) {
    StoreDuration((file_size_ - data_offset) / frame_bytes, sample_rate);
  }
  return Accept(KVO_SUBTYPE_AU);
}

int32_t AiffAuParser::ParseAiff() {
  reader_->ReadU32BE();  // form size: the scan is bounded by the file size instead
  CommonChunkBytes bytes;
  if (!FindCommonChunk(reader_, file_size_, &bytes)) return kFail;
  // The scan has read past the chunk's start; the chunk is read from the
  // bytes it kept, which reach as far as any field can.
  MemorySource source(bytes.bytes, bytes.length);
  ByteReader chunk(&source);
  int32_t result = ReadCommonChunk(&chunk);
  if (result == kOk) ReadAiffTags();
  return result;
}

// The text chunks and an ID3v2 tag chunk, found by walking the form's
// chunks from its start; the sound data is passed over.
void AiffAuParser::ReadAiffTags() {
  struct TextChunk {
    uint32_t id;
    PropertyId property;
  };
  static constexpr TextChunk kTextChunks[] = {
      {Fourcc("NAME"), prop::kTitle},      // name
      {Fourcc("AUTH"), prop::kAuthor},     // author
      {Fourcc("(c) "), prop::kCopyright},  // copyright
      {Fourcc("ANNO"), prop::kComment},    // annotation (the first one)
  };
  // An ID3v2 chunk's tags fill what the text chunks left empty; the store
  // for them is made when a file has one.
  std::unique_ptr<PropertyStore> id3;
  uint64_t position = kFormHeaderSize;
  for (int n = 0; n < kMaxTagChunks && position < file_size_ && file_size_ - position >= 8; ++n) {
    if (!SeekTo(position)) break;
    uint8_t header[8];
    if (reader_->ReadBytes(header, sizeof header) != sizeof header) break;
    uint32_t id = LoadU32BE(header);
    uint64_t size = LoadU32BE(header + 4);
    uint64_t left = std::min<uint64_t>(size, file_size_ - position - 8);
    if (id == kFourccId3) {
      if (!id3) id3 = std::make_unique<PropertyStore>();
      ReadId3v2Tags(id3.get(), reader_);
    } else {
      for (const TextChunk& chunk : kTextChunks) {
        if (chunk.id != id || store_->Lookup(chunk.property) != nullptr) continue;
        codecs::StoreLegacyText(reader_, left, chunk.property, store_);
      }
    }
    position += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  if (id3) AdoptAbsentTags(*id3, store_);
}

int32_t AiffAuParser::ReadCommonChunk(ByteReader* chunk) {
  uint32_t chunk_size = chunk->ReadU32BE();
  if (chunk_size < kCommonChunkSize) return kFail;
  uint16_t channels = chunk->ReadU16BE();
  uint32_t frames = chunk->ReadU32BE();
  uint16_t sample_bits = chunk->ReadU16BE();
  // Samples are stored in whole bytes: 12-bit samples take two.
  uint32_t bytes_per_sample = (static_cast<uint32_t>(sample_bits) + 7) / 8;

  uint8_t rate_bytes[10];
  if (chunk->ReadBytes(rate_bytes, sizeof rate_bytes) == sizeof rate_bytes) {
    WaveFormat format;
    format.channels = channels;
    format.samplesPerSec = ExtendedToSampleRate(rate_bytes);
    format.bitsPerSample = static_cast<uint16_t>(bytes_per_sample * 8);
    if (chunk_size == kCommonChunkSize) {
      StorePcmName(store_, bytes_per_sample * 8);
      // Plain AIFF holds uncompressed samples: the type AIFF-C writes "NONE".
      store_->SetString(prop::kAudioCodecId, FourccCodecId(kFourccNone));
    } else if (chunk_size >= kCommonChunkTypedSize) {
      uint32_t type = ReadCompression(chunk, chunk_size, &frames);
      format.bitsPerSample = CompressedSampleBits(type, format.bitsPerSample);
    }
    SetAudioFormat(store_, format);
    if (format.samplesPerSec != 0 && frames != 0) StoreDuration(frames, format.samplesPerSec);
  }
  return Accept(KVO_SUBTYPE_AIFF);
}

uint32_t AiffAuParser::ReadCompression(ByteReader* chunk, uint32_t chunk_size, uint32_t* frames) {
  uint32_t type = chunk->ReadU32BE();
  *frames = AdjustFrameCount(type, *frames);
  store_->SetString(prop::kAudioCodecId, FourccCodecId(type));
  // No name, or an empty one: the codec is named by its four characters as
  // they stand.
  char16_t code[kFourccTextSize];
  store_->SetString(prop::kAudioCodecName, FourccToText(type, code));
  if (chunk_size >= kCommonChunkNamedSize) {
    // A counted name: one length byte, then that many bytes of text.
    uint8_t length = chunk->ReadU8();
    char name[255] = {};
    if (length == 0 || chunk->ReadBytes(name, length) != length) return type;
    char16_t text[kMaxCompressionNameUnits + 1];
    platform::AnsiToUtf16(name, length, text, kMaxCompressionNameUnits + 1);
    if (text[0] != 0) store_->SetString(prop::kAudioCodecName, text);
  }
  return type;
}

void AiffAuParser::StoreDuration(uint64_t frames, uint32_t rate) {
  // Milliseconds, truncated; the product is formed in 64 bits and a frame
  // count no header can hold saturates instead of wrapping.
  uint64_t ms = frames <= UINT64_MAX / 1000 ? frames * 1000 / rate : UINT64_MAX / rate;
  store_->SetUInt32(prop::kDuration, static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX)));
  // The whole file counts, headers included.
  if (ms != 0) {
    uint64_t bits =
        file_size_ <= UINT64_MAX / 8000 ? file_size_ * 8000 / ms : file_size_ / ms * 8000;
    store_->SetUInt32(prop::kAudioBitrate, static_cast<uint32_t>(bits));
  }
}

int32_t AiffAuParser::Accept(uint32_t subtype) {
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_AIFF_AU);
  store_->SetUInt32(prop::kContainerSubtype, subtype);
  store_->SetInt32(prop::kSeekable, 1);
  store_->SetInt32(prop::kHasVideo, 0);
  store_->SetInt32(prop::kHasAudio, 1);
  store_->SetUInt32(prop::kVideoStreamCount, 0);
  store_->SetUInt32(prop::kAudioStreamCount, 1);
  store_->SetUInt32(prop::kSubtitleStreamCount, 0);
  return kOk;
}

bool AiffAuParser::SeekTo(uint64_t target) {
  uint64_t here = reader_->Tell();
  if (target > static_cast<uint64_t>(INT64_MAX)) return false;
  // Forward as a step from here, which inside the bytes already read costs
  // no call: the same place as a seek from the start.
  if (target >= here) return reader_->Skip(static_cast<int64_t>(target - here)) != 0;
  return reader_->Seek(static_cast<int64_t>(target), kSeekBegin) != 0;
}

}  // namespace klarvo
