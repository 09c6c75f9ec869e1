#include "parsers/quicktime/movie_atoms.h"

#include <cstring>

namespace klarvo {
namespace {

constexpr uint8_t kVersion1 = 1;

// The version byte that starts a header: false when it does not arrive. The
// plain helper takes it from the source's cached block, and a byte that does
// not arrive leaves the position where it was.
bool ReadVersion(ByteReader* reader, uint8_t* version) {
  const uint64_t before = reader->Tell();
  *version = reader->ReadU8();
  return reader->Tell() != before;
}

// A header block: the block's size or the atom's body, whichever is
// shorter, must arrive; what the body lacks reads as 0. The block's size
// follows the version byte, its first byte.
bool ReadHeaderBlock(ByteReader* reader, const Atom& atom, uint8_t* block, uint32_t sizeV0,
                     uint32_t sizeV1) {
  const uint64_t body = atom.DeclaredBodyLength();
  if (body == 0) return true;
  if (!ReadVersion(reader, block)) return false;
  const uint32_t size = block[0] == kVersion1 ? sizeV1 : sizeV0;
  const uint32_t want = body < size ? static_cast<uint32_t>(body) : size;
  return reader->ReadExact(block + 1, want - 1);
}

// The whole header block of the version the first byte names, in place in
// the source's cached block; null when the body is shorter than the block
// or the cache does not hold it (the caller then reads it).
const uint8_t* HeaderBlockInPlace(ByteReader* reader, uint64_t body, uint32_t sizeV0,
                                  uint32_t sizeV1) {
  const uint8_t* version = reader->Peek(1);
  if (version == nullptr) return nullptr;
  const uint32_t size = version[0] == kVersion1 ? sizeV1 : sizeV0;
  return body < size ? nullptr : reader->ReadInPlace(size);
}

// The entries of a sample table are read a block at a time and decoded from
// memory: one read for many entries.
constexpr uint32_t kTableBlockBytes = 512;

// The next bytes of a table: in place in the source's cached block when it
// holds them, else read into block, where what does not arrive reads as 0.
const uint8_t* ReadEntries(ByteReader* reader, uint8_t* block, uint32_t bytes) {
  if (const uint8_t* inPlace = reader->ReadInPlace(bytes)) return inPlace;
  const uint32_t got = reader->ReadBytes(block, bytes);
  if (got < bytes) std::memset(block + got, 0, bytes - got);
  return block;
}

MediaTime TimeOf(const uint8_t* block) {
  MediaTime time;
  if (block[0] == kVersion1) {
    time.timeScale = LoadU32BE(block + kHeaderTimeScaleV1);
    time.duration = LoadU64BE(block + kHeaderDurationV1);
  } else {
    time.timeScale = LoadU32BE(block + kHeaderTimeScale);
    time.duration = LoadU32BE(block + kHeaderDuration);
  }
  return time;
}

}  // namespace

bool ReadMovieHeader(ByteReader* reader, const Atom& atom, MediaTime* time) {
  const uint8_t* inPlace =
      HeaderBlockInPlace(reader, atom.DeclaredBodyLength(), kMovieHeaderSize, kMovieHeaderSizeV1);
  if (inPlace != nullptr) {
    *time = TimeOf(inPlace);
    return true;
  }
  uint8_t block[kMovieHeaderSizeV1] = {};
  if (!ReadHeaderBlock(reader, atom, block, kMovieHeaderSize, kMovieHeaderSizeV1)) return false;
  *time = TimeOf(block);
  return true;
}

bool ReadTrackHeader(ByteReader* reader, const Atom& atom, uint16_t* width, uint16_t* height) {
  uint8_t copy[kTrackHeaderSizeV1] = {};
  const uint8_t* block =
      HeaderBlockInPlace(reader, atom.DeclaredBodyLength(), kTrackHeaderSize, kTrackHeaderSizeV1);
  if (block == nullptr) {
    if (!ReadHeaderBlock(reader, atom, copy, kTrackHeaderSize, kTrackHeaderSizeV1)) return false;
    block = copy;
  }
  // Width and height are 16.16 fixed point, the height right after the width.
  const uint32_t at = block[0] == kVersion1 ? kTrackHeaderWidthV1 : kTrackHeaderWidth;
  *width = LoadU16BE(block + at);
  *height = LoadU16BE(block + at + 4);
  return true;
}

MediaTime ReadMediaHeader(ByteReader* reader) {
  // The first 24 body bytes of version 0, 36 of version 1: a media header
  // is never too short to be read, what it lacks reads as 0.
  constexpr uint32_t kSizeV0 = kHeaderDuration + 4;
  constexpr uint32_t kSizeV1 = kHeaderDurationV1 + 8;
  if (const uint8_t* version = reader->Peek(1)) {
    const uint8_t* inPlace = reader->ReadInPlace(version[0] == kVersion1 ? kSizeV1 : kSizeV0);
    if (inPlace != nullptr) return TimeOf(inPlace);
  }
  uint8_t block[kSizeV1] = {};
  if (ReadVersion(reader, block)) {
    const uint32_t size = block[0] == kVersion1 ? kSizeV1 : kSizeV0;
    reader->ReadBytes(block + 1, size - 1);
  }
  return TimeOf(block);
}

uint32_t DurationMs(const MediaTime& time) {
  if (time.timeScale == 0) return 0;
  // Whole seconds and the rest apart, so that no product overflows.
  const uint64_t seconds = time.duration / time.timeScale;
  const uint64_t rest = time.duration % time.timeScale;
  constexpr uint64_t kMaxMs = UINT32_MAX;
  if (seconds > kMaxMs / 1000) return UINT32_MAX;
  const uint64_t ms = seconds * 1000 + rest * 1000 / time.timeScale;
  return ms > kMaxMs ? UINT32_MAX : static_cast<uint32_t>(ms);
}

bool UpdateDuration(const MediaTime& time, uint32_t* lastTimeScale, uint32_t* durationMs) {
  *lastTimeScale = time.timeScale;
  if (time.timeScale == 0) return false;
  const uint32_t ms = DurationMs(time);
  if (ms > *durationMs) *durationMs = ms;
  return true;
}

bool ReadSampleRate(ByteReader* reader, uint32_t timeScale, double* rate) {
  *rate = 0.0;
  // Version and flags, entry count.
  uint32_t count = 0;
  if (const uint8_t* header = reader->ReadInPlace(8)) {
    count = LoadU32BE(header + 4);
  } else {
    const uint64_t start = reader->Tell();
    reader->ReadU32BE();
    count = reader->ReadU32BE();
    if (reader->Tell() - start != 8) return false;
  }
  // Only entries wholly inside the atom are read.
  const uint64_t room = reader->Remaining() / kSttsEntrySize;
  const uint64_t entries = count < room ? count : room;
  // Sums in 64 bits: the total of a long track runs past 32 bits (ten
  // hours of 90 kHz units), and a wrapped total gives a rate from nowhere.
  uint64_t samples = 0;
  uint64_t total = 0;
  uint8_t block[kTableBlockBytes];
  constexpr uint32_t kPerBlock = kTableBlockBytes / kSttsEntrySize;
  for (uint64_t left = entries; left > 0;) {
    const uint32_t n = left < kPerBlock ? static_cast<uint32_t>(left) : kPerBlock;
    const uint8_t* bytes = ReadEntries(reader, block, n * kSttsEntrySize);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t count = LoadU32BE(bytes + i * kSttsEntrySize);
      const uint64_t delta = LoadU32BE(bytes + i * kSttsEntrySize + 4);
      samples += count;
      total += count * delta;
    }
    left -= n;
  }
  if (timeScale == 0 || total == 0) return false;
  *rate =
      static_cast<double>(timeScale) * static_cast<double>(samples) / static_cast<double>(total);
  return true;
}

bool ReadSampleSizeTotal(ByteReader* reader, uint64_t* total) {
  *total = 0;
  // Version and flags, common size, count.
  uint32_t common = 0;
  uint32_t count = 0;
  if (const uint8_t* header = reader->ReadInPlace(12)) {
    common = LoadU32BE(header + 4);
    count = LoadU32BE(header + 8);
  } else {
    const uint64_t start = reader->Tell();
    reader->ReadU32BE();
    common = reader->ReadU32BE();
    count = reader->ReadU32BE();
    if (reader->Tell() - start != 12) return false;
  }
  if (common != 0) {
    *total = uint64_t{common} * count;
    return true;
  }
  // Only entries wholly inside the atom are read.
  const uint64_t room = reader->Remaining() / kStszEntrySize;
  const uint64_t entries = count < room ? count : room;
  uint8_t block[kTableBlockBytes];
  constexpr uint32_t kPerBlock = kTableBlockBytes / kStszEntrySize;
  for (uint64_t left = entries; left > 0;) {
    const uint32_t n = left < kPerBlock ? static_cast<uint32_t>(left) : kPerBlock;
    const uint8_t* bytes = ReadEntries(reader, block, n * kStszEntrySize);
    for (uint32_t i = 0; i < n; ++i) *total += LoadU32BE(bytes + i * kStszEntrySize);
    left -= n;
  }
  return true;
}

uint32_t OverallBitRate(uint64_t fileSize, uint32_t durationMs) {
  const auto kilobits = static_cast<uint32_t>(fileSize * 8 / durationMs);
  return kilobits * 1000u;
}

}  // namespace klarvo
