#include "parsers/riff/riff_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "model/codec_names.h"
#include "model/numeric.h"
#include "model/tag_text.h"
#include "model/wave_format.h"
#include "parsers/codecs/legacy_text.h"
#include "parsers/mpeg_audio/id3_tags.h"
#include "platform/text.h"

namespace klarvo {
namespace {

// Chunk sizes are padded to an even length in the file; the sum is formed in
// 64 bits so that a size of 0xFFFFFFFF pads to 2^32 instead of wrapping to 0.
uint64_t PaddedSize(uint32_t size) { return static_cast<uint64_t>(size) + (size & 1); }

// The body of a list (or of the RIFF form) follows its 4-byte type. A size
// too small to hold the type wraps, as the unsigned 32-bit count of the
// format does, to a body of almost 4 GiB: such a list is walked until the
// data ends.
uint64_t ListBodyLength(uint64_t size) { return (size - 4) & 0xFFFFFFFFu; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "ix00", "ix01", ...: the OpenDML index chunks inside "movi".
bool IsIndexChunk(const uint8_t (&c)[4]) {
  return c[0] == 'i' && c[1] == 'x' && IsDigit(c[2]) && IsDigit(c[3]);
}

// "00dc", "01wb", ...: a stream number and the kind of data (compressed or
// uncompressed video, audio, or "__" as some writers use).
bool IsStreamDataChunk(const uint8_t (&c)[4]) {
  if (!IsDigit(c[0]) || !IsDigit(c[1])) return false;
  return (c[2] == 'd' && (c[3] == 'c' || c[3] == 'b')) || (c[2] == 'w' && c[3] == 'b') ||
         (c[2] == '_' && c[3] == '_');
}

// The ds64 chunk starts with the 64-bit RIFF size; the data size, the
// sample count and a table of further chunk sizes follow.
constexpr uint32_t kDs64RiffSizeBytes = 8;

// 00 00 01 B0: the MPEG-4 Visual visual_object_sequence_start_code; the byte
// after it is profile_and_level_indication.
constexpr uint32_t kVisualObjectSequenceStart = 0x000001B0;

// Frame bytes are searched for it this many at a time.
constexpr uint32_t kProfileSearchBlock = 512;

// The last byte of the first start code that ends among the held bytes at
// block, whose three bytes before block belong to the search too; null when
// none does. The code's last byte (B0) is looked for, then the three before.
const uint8_t* FindStartCodeEnd(const uint8_t* block, size_t held) {
  const uint8_t* p = block;
  const uint8_t* stop = block + held;
  while (p < stop) {
    p = static_cast<const uint8_t*>(std::memchr(p, kVisualObjectSequenceStart & 0xFF, stop - p));
    if (p == nullptr) return nullptr;
    if (LoadU32BE(p - 3) == kVisualObjectSequenceStart) return p;
    ++p;
  }
  return nullptr;
}

// The name given to a WAVE format tag that has none of its own.
}  // namespace

// Chunks handled outside "INFO"; every other identifier is passed over.
const RiffParser::ChunkEntry RiffParser::kChunkHandlers[] = {
    {riff::kFourccAvih, &RiffParser::ReadMainHeader},      // main AVI header
    {riff::kFourccDmlh, &RiffParser::ReadExtendedHeader},  // OpenDML total frame count
    {riff::kFourccStrh, &RiffParser::ReadStreamHeader},    // stream header
    {riff::kFourccIdx1, &RiffParser::NoteIndex},           // index, read only when needed
    {riff::kFourccStrf, &RiffParser::ReadStreamFormat},    // stream format, by the header's type
    {0, nullptr},
};

RiffParser::RiffParser(ByteReader* reader, PropertyStore* store) : reader_(reader), store_(store) {}

void RiffParser::StoreContainer(uint32_t type) {
  store_->SetUInt32(prop::kContainerType, type);
  // The sub-type is decided by an AVI file's video stream.
  store_->SetUInt32(prop::kContainerSubtype, video_kind_);
  store_->SetInt32(prop::kSeekable, 1);
  store_->SetInt32(prop::kHasVideo, has_video_ ? 1 : 0);
  store_->SetInt32(prop::kHasAudio, has_audio_ ? 1 : 0);
}

int32_t RiffParser::Parse() {
  reader_->Seek(0, kSeekBegin);
  uint32_t id = reader_->ReadU32BE();
  bool sizes64 = id == riff::kFourccRf64 || id == riff::kFourccBw64;
  if (id != riff::kFourccRiff && !sizes64) return kFail;
  uint32_t riffSize = reader_->ReadU32LE();
  uint32_t form = reader_->ReadU32BE();
  if (sizes64) return form == riff::kFourccWave ? ParseWave64() : kFail;
  if (form == riff::kFourccWave) return ParseWave(riffSize);
  if (form == riff::kFourccAvi) return ParseAvi(riffSize);
  return kFail;
}

int32_t RiffParser::ParseWave64() {
  if (reader_->ReadU32BE() != riff::kFourccDs64) return kFail;
  uint32_t size = reader_->ReadU32LE();
  if (size < kDs64RiffSizeBytes) return kFail;
  uint64_t riffSize = reader_->ReadU64LE();
  // The format chunk follows the whole ds64 chunk, its table included.
  if (!reader_->Skip(static_cast<int64_t>(PaddedSize(size) - kDs64RiffSizeBytes))) return kFail;
  return ParseWave(riffSize);
}

// A WAV file is described by its format chunk, which must come first. The
// sound is taken to fill the whole RIFF form: the "data" chunk is not sought.
int32_t RiffParser::ParseWave(uint64_t riffSize) {
  uint32_t id = reader_->ReadU32BE();
  if (id != riff::kFourccFmt && id != riff::kFourccFmtUnderscore) return kFail;
  uint32_t chunkSize = reader_->ReadU32LE();
  WaveFormat format;
  format.formatTag = reader_->ReadU16LE();
  format.channels = reader_->ReadU16LE();
  format.samplesPerSec = reader_->ReadU32LE();
  format.avgBytesPerSec = reader_->ReadU32LE();
  format.blockAlign = reader_->ReadU16LE();
  format.bitsPerSample = reader_->ReadU16LE();
  // cbSize stays 0 in the stored block; an extensible format's sub-format
  // is read only to name the codec.
  uint8_t subformat[16];
  bool hasSubformat = format.formatTag == kFormatTagExtensible &&
                      ReadSubformat(chunkSize - std::min<uint32_t>(chunkSize, 16), subformat);

  store_->SetString(prop::kAudioCodecName,
                    WaveFormatName(format.formatTag, hasSubformat ? subformat : nullptr));
  store_->SetString(prop::kAudioCodecId, FormatTagCodecId(format.formatTag));
  store_->SetUInt32(prop::kAudioBitrate, format.avgBytesPerSec * 8u);
  SetAudioFormat(store_, format);
  audio_stream_count_ = 1;
  StoreStreamCounts();
  // Tags follow the format chunk: before the sound or after it.
  uint64_t end = std::min<uint64_t>(uint64_t{riffSize} + 8, reader_->GetSize());
  ReadWaveTags(20 + PaddedSize(chunkSize), end);
  if (id3_tags_) AdoptAbsentTags(*id3_tags_, store_);
  uint32_t durationMs = 0;
  if (format.avgBytesPerSec != 0) {
    // Whole seconds and the rest apart, so that a 64-bit size cannot make
    // the product overflow; for 32-bit sizes this is size * 1000 / rate.
    uint64_t seconds = riffSize / format.avgBytesPerSec;
    uint64_t rest = riffSize % format.avgBytesPerSec;
    durationMs = static_cast<uint32_t>(seconds * 1000 + rest * 1000 / format.avgBytesPerSec);
  }
  store_->SetUInt32(prop::kDuration, durationMs);
  has_audio_ = true;
  StoreContainer(KVO_CONTAINER_WAV);
  return kOk;
}

bool RiffParser::ReadSubformat(uint32_t left, uint8_t guid[16]) {
  // cbSize, then valid bits, channel mask and the GUID; the chunk must hold
  // all of them.
  if (left < 2 + kExtensibleExtensionSize) return false;
  if (reader_->ReadU16LE() < kExtensibleExtensionSize) return false;
  return ReadExtensionGuid(guid);
}

bool RiffParser::ReadExtensionGuid(uint8_t guid[16]) {
  reader_->Skip(6);  // valid bits per sample, channel mask
  return reader_->ReadExact(guid, 16);
}

int32_t RiffParser::ParseAvi(uint32_t riffSize) {
  uint64_t counted = 0;
  if (!WalkList(0, ListBodyLength(riffSize), 0, &counted)) return kFail;
  if (!has_video_ && !has_audio_) return kFail;
  StoreAviBitRates();
  StoreStreamCounts();
  if (id3_tags_) AdoptAbsentTags(*id3_tags_, store_);
  StoreContainer(KVO_CONTAINER_AVI);
  return kOk;
}

void RiffParser::StoreAviBitRates() {
  bool variable = false;
  for (const AudioStream& stream : audio_streams_) variable |= stream.byteRate == 0;
  bool indexed = variable && SumIndexedAudio();

  // Variable-rate audio (MP3 at a varying rate states no byte rate): the
  // bytes its chunks hold over the stream's own duration.
  if (!audio_streams_.empty() && audio_streams_.back().byteRate == 0) {
    AudioStream& last = audio_streams_.back();
    double seconds = 0;
    if (last.header.rate != 0 && last.header.scale != 0) {
      seconds = static_cast<double>(last.header.length) * last.header.scale / last.header.rate;
    } else if (duration_ms_ > 0) {
      seconds = duration_ms_ / 1000.0;
    }
    if (indexed && seconds > 0) last.byteRate = DoubleToUInt32(last.indexedBytes / seconds);
    reported_audio_.avgBytesPerSec = last.byteRate;
    SetAudioFormat(store_, reported_audio_);
    audio_bit_rate_ = last.byteRate * 8u;
    store_->SetUInt32(prop::kAudioBitrate, audio_bit_rate_);
  }

  // The video bit rate: what "movi" holds besides the audio, over the
  // duration. Audio bytes come from the index where it was read, else from
  // each stream's byte rate.
  if (!has_video_ || duration_ms_ <= 0 || !has_movi_) return;
  uint64_t audioBytes = 0;
  for (const AudioStream& stream : audio_streams_) {
    audioBytes += indexed ? stream.indexedBytes
                          : uint64_t{stream.byteRate} * static_cast<uint64_t>(duration_ms_) / 1000;
  }
  if (audioBytes >= movi_size_) return;
  uint64_t videoBytes = movi_size_ - audioBytes;
  uint64_t bits = videoBytes <= UINT64_MAX / 8000
                      ? videoBytes * 8000 / static_cast<uint64_t>(duration_ms_)
                      : videoBytes / static_cast<uint64_t>(duration_ms_) * 8000;
  store_->SetUInt32(prop::kVideoBitrate,
                    static_cast<uint32_t>(std::min<uint64_t>(bits, UINT32_MAX)));
}

bool RiffParser::SumIndexedAudio() {
  if (!has_index_ || index_size_ > kMaxIndexRead || !SeekTo(index_start_)) return false;
  uint8_t block[64 * riff::kIndexEntrySize];
  uint64_t left = index_size_ / riff::kIndexEntrySize;
  while (left > 0) {
    uint32_t want =
        static_cast<uint32_t>(std::min<uint64_t>(left, sizeof block / riff::kIndexEntrySize));
    uint32_t got = reader_->ReadBytes(block, want * riff::kIndexEntrySize) / riff::kIndexEntrySize;
    for (uint32_t i = 0; i < got; ++i) {
      const uint8_t* entry = block + i * riff::kIndexEntrySize;
      uint32_t number = 0;
      if (!riff::ChunkStreamNumber(entry, &number)) continue;
      for (AudioStream& stream : audio_streams_) {
        if (stream.number == number) stream.indexedBytes += LoadU32LE(entry + 12);
      }
    }
    if (got < want) break;
    left -= got;
  }
  return true;
}

void RiffParser::NoteIndex() {
  has_index_ = true;
  index_start_ = reader_->Tell();
  index_size_ = chunk_size_;
}

bool RiffParser::WalkList(uint32_t listType, uint64_t length, int depth, uint64_t* counted) {
  uint64_t count = 0;
  uint64_t last = 0;
  while (count < length) {
    uint64_t chunkStart = count;
    uint32_t id = reader_->ReadU32BE();
    count += 4;
    if (id == riff::kFourccList) {
      // This list lies one level below the one being walked.
      if (depth + 1 > kMaxListDepth) return false;
      uint64_t size = PaddedSize(reader_->ReadU32LE());
      uint32_t type = reader_->ReadU32BE();
      count += 8;
      uint64_t body = ListBodyLength(size);
      if (type == riff::kFourccMovi) {
        // The frames are never needed, except to find the MPEG-4 profile.
        count += body;
        has_movi_ = true;
        movi_size_ = body;
        if (video_kind_ == kMpeg4 || scan_profile_) {
          if (!ScanMovi(body)) return false;
        } else {
          reader_->Skip(static_cast<int64_t>(body));
        }
      } else {
        uint64_t inner = 0;
        if (!WalkList(type, body, depth + 1, &inner)) return false;
        count += inner;
      }
    } else {
      uint64_t size = PaddedSize(reader_->ReadU32LE());
      uint64_t dataStart = reader_->Tell();
      if (listType == riff::kFourccInfo && size > 0) {
        if (size > kMaxInfoEntrySize) return false;
        ReadInfoText(id, size);
      } else {
        chunk_size_ = size;
        HandleChunk(id);
      }
      count = chunkStart + 8 + size;
      // The next chunk follows this one's data, however much of it the
      // handler read. A source that cannot go there has no more data.
      if (!SeekTo(dataStart + size)) break;
    }
    // A chunk that moved the reader nowhere: the data has ended.
    uint64_t here = reader_->Tell();
    if (here == last) break;
    last = here;
  }
  *counted = count;
  return true;
}

void RiffParser::HandleChunk(uint32_t id) {
  for (const ChunkEntry* entry = kChunkHandlers; entry->handle != nullptr; ++entry) {
    if (entry->id == id) {
      (this->*entry->handle)();
      return;
    }
  }
}

bool RiffParser::SeekTo(uint64_t target) {
  uint64_t here = reader_->Tell();
  if (target == here) return true;
  if (target > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  // Forward as a step from here, which inside the bytes already read costs
  // no call: the same place as a seek from the start.
  if (target > here) return reader_->Skip(static_cast<int64_t>(target - here)) != 0;
  return reader_->Seek(static_cast<int64_t>(target), kSeekBegin) != 0;
}

// "INFO" entries and the tags they carry. Each is a NUL-terminated text,
// in the system's code page for older writers, UTF-8 for today's.
struct InfoTag {
  uint32_t id;
  PropertyId property;
};
constexpr InfoTag kInfoTags[] = {
    {Fourcc("INAM"), prop::kTitle},      // name
    {Fourcc("IART"), prop::kAuthor},     // artist
    {Fourcc("IPRD"), prop::kAlbum},      // product
    {Fourcc("IGNR"), prop::kGenre},      // genre
    {Fourcc("ICRD"), prop::kDate},       // creation date
    {Fourcc("ICMT"), prop::kComment},    // comment
    {Fourcc("ITRK"), prop::kTrack},      // track number
    {Fourcc("IPRT"), prop::kTrack},      // part: the track where ITRK is absent
    {Fourcc("ICOP"), prop::kCopyright},  // copyright
    {Fourcc("ISFT"), prop::kEncoder},    // software
};

// The text is read up to the tag value limit; the walk goes on at the
// entry's end, so a size field larger than the data allocates no more than
// the data holds.
void RiffParser::ReadInfoText(uint32_t id, uint64_t size) {
  const InfoTag* tag = nullptr;
  for (const InfoTag& row : kInfoTags) {
    if (row.id == id) tag = &row;
  }
  if (tag == nullptr) return;
  if (id == Fourcc("IPRT") && store_->Lookup(prop::kTrack) != nullptr) return;
  codecs::StoreLegacyText(reader_, size, tag->property, store_);
}

void RiffParser::ReadWaveTags(uint64_t position, uint64_t end) {
  for (int n = 0; n < kMaxWaveChunks && position < end && end - position >= 8; ++n) {
    if (!SeekTo(position)) return;
    uint8_t header[8];
    if (reader_->ReadBytes(header, sizeof header) != sizeof header) return;
    uint32_t id = LoadU32BE(header);
    uint64_t size = PaddedSize(LoadU32LE(header + 4));
    uint64_t body = position + 8;
    if (id == riff::kFourccList && size >= 4 && reader_->ReadU32BE() == riff::kFourccInfo) {
      ReadInfoList(body + 4, std::min(body + size, end));
    } else if (id == riff::kFourccId3Lower || id == riff::kFourccId3Upper) {
      ReadId3Chunk();
    }
    position = body + size;
  }
}

void RiffParser::ReadInfoList(uint64_t position, uint64_t end) {
  for (int n = 0; n < kMaxWaveChunks && position < end && end - position >= 8; ++n) {
    if (!SeekTo(position)) return;
    uint8_t header[8];
    if (reader_->ReadBytes(header, sizeof header) != sizeof header) return;
    uint64_t size = PaddedSize(LoadU32LE(header + 4));
    if (size > 0) ReadInfoText(LoadU32BE(header), std::min(size, end - position - 8));
    position += 8 + size;
  }
}

void RiffParser::ReadId3Chunk() {
  if (!id3_tags_) id3_tags_ = std::make_unique<PropertyStore>();
  ReadId3v2Tags(id3_tags_.get(), reader_);
}

void RiffParser::StoreStreamCounts() {
  store_->SetUInt32(prop::kVideoStreamCount, video_stream_count_);
  store_->SetUInt32(prop::kAudioStreamCount, audio_stream_count_);
  store_->SetUInt32(prop::kSubtitleStreamCount, text_stream_count_);
}

// Walks the first chunks of "movi" until a frame of MPEG-4 video shows the
// profile, then goes to the list's end.
bool RiffParser::ScanMovi(uint64_t length) {
  uint64_t bodyStart = reader_->Tell();
  uint64_t count = 0;
  while (count < length && count <= kMoviScanLimit) {
    uint64_t headerStart = reader_->Tell();
    uint8_t code[4];
    for (uint8_t& c : code) c = reader_->ReadU8();
    uint64_t size = PaddedSize(reader_->ReadU32LE());
    count += 8;
    if (reader_->Tell() == headerStart) break;  // the data has ended
    if (IsIndexChunk(code)) {
      // An index chunk is passed over; if the source cannot, the frames
      // after it are not needed either.
      reader_->Skip(static_cast<int64_t>(size));
      count += size;
    } else if (IsStreamDataChunk(code)) {
      uint64_t read = 0;
      uint64_t allowance = count <= kMoviScanLimit ? kMoviScanLimit - count + 1 : 0;
      bool found = SearchProfile(size, allowance, &read);
      count += read;
      if (found) break;
    } else {
      if (!reader_->Skip(static_cast<int64_t>(size))) return false;
      count += size;
    }
  }
  return SeekTo(bodyStart + length);
}

// The start code is searched in the chunk's own bytes only (a chunk too short
// to hold it is read as it is), and not past the scan's allowance: it counts
// where its last byte lies within the first max(4, min(size, allowance))
// bytes. The bytes are read a block at a time, never beyond that limit, and
// searched for the code's last byte.
bool RiffParser::SearchProfile(uint64_t size, uint64_t allowance, uint64_t* read) {
  uint8_t window[4] = {};
  uint32_t first = size < 4 ? static_cast<uint32_t>(size) : 4;
  uint64_t n = reader_->ReadBytes(window, first);
  *read = n;
  if (n < 4) return false;
  uint64_t limit = std::max<uint64_t>(n, std::min(size, allowance));
  // Where the code ends (the bytes read up to and including its last byte),
  // and the bytes read after it.
  uint64_t end = 0;
  const uint8_t* after = nullptr;
  size_t after_count = 0;
  // The three bytes before the block, then the block.
  uint8_t buffer[3 + kProfileSearchBlock];
  uint8_t* block = buffer + 3;
  if (LoadU32BE(window) == kVisualObjectSequenceStart) {
    end = n;
  } else {
    std::memcpy(buffer, window + 1, 3);
    while (n < limit) {
      uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(limit - n, kProfileSearchBlock));
      uint32_t held = reader_->ReadBytes(block, wanted);
      if (held == 0) break;
      if (const uint8_t* last = FindStartCodeEnd(block, held)) {
        end = n + static_cast<uint64_t>(last - block) + 1;
        after = last + 1;
        after_count = static_cast<size_t>(block + held - after);
        break;
      }
      n += held;
      // The last three bytes searched stand before the next block.
      std::memmove(buffer, buffer + held, 3);
    }
  }
  if (end == 0) {
    *read = n;
    return false;
  }
  // A code that ends the chunk has no profile after it.
  if (end >= size) return false;
  // The profile byte follows the start code: already read, or next.
  uint8_t profile = after_count > 0 ? after[0] : reader_->ReadU8();
  *read = end + 1;
  store_->SetUInt32(prop::kMpeg4VisualProfile, profile);
  return true;
}

}  // namespace klarvo
