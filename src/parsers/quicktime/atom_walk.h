// The atom codes of the movie structure and the atom header, shared by the
// QuickTime and the ISO media parser. The header's size is checked here and
// nowhere else: a child is read inside the extent its size gives it, cut to
// the end of its parent.
#ifndef KLARVO_PARSERS_QUICKTIME_ATOM_WALK_H
#define KLARVO_PARSERS_QUICKTIME_ATOM_WALK_H

#include <cstdint>

#include "io/byte_reader.h"
#include "model/fourcc.h"

namespace klarvo {

constexpr uint32_t kFourccFtyp = Fourcc("ftyp");
constexpr uint32_t kFourccMoov = Fourcc("moov");
constexpr uint32_t kFourccMvhd = Fourcc("mvhd");
constexpr uint32_t kFourccTrak = Fourcc("trak");
constexpr uint32_t kFourccTkhd = Fourcc("tkhd");
constexpr uint32_t kFourccMdia = Fourcc("mdia");
constexpr uint32_t kFourccMdhd = Fourcc("mdhd");
constexpr uint32_t kFourccHdlr = Fourcc("hdlr");
constexpr uint32_t kFourccMinf = Fourcc("minf");
constexpr uint32_t kFourccVmhd = Fourcc("vmhd");
constexpr uint32_t kFourccSmhd = Fourcc("smhd");
constexpr uint32_t kFourccStbl = Fourcc("stbl");
constexpr uint32_t kFourccStsd = Fourcc("stsd");
constexpr uint32_t kFourccStts = Fourcc("stts");
constexpr uint32_t kFourccStsz = Fourcc("stsz");
constexpr uint32_t kFourccUdta = Fourcc("udta");
constexpr uint32_t kFourccAmba = Fourcc("AMBA");
constexpr uint32_t kFourccMeta = Fourcc("meta");
constexpr uint32_t kFourccIlst = Fourcc("ilst");
constexpr uint32_t kFourccCmov = Fourcc("cmov");
constexpr uint32_t kFourccDcom = Fourcc("dcom");
constexpr uint32_t kFourccCmvd = Fourcc("cmvd");
constexpr uint32_t kFourccZlib = Fourcc("zlib");

// Every atom starts with a 32-bit size (header included) and a type; a
// large atom adds a 64-bit size after the type.
constexpr uint32_t kAtomHeaderSize = 8;
constexpr uint32_t kLargeAtomHeaderSize = 16;

// The header of the child atom being handled.
struct Atom {
  uint64_t start = 0;  // position of the size field
  uint64_t size = 0;   // as declared, header included
  uint32_t headerSize = kAtomHeaderSize;
  uint32_t type = 0;
  // Where the child's extent ends: its declared end, or its parent's end
  // when the size runs past it (whole is then false).
  uint64_t end = 0;
  bool whole = true;

  uint64_t BodyStart() const { return start + headerSize; }
  // The body length the size declares (not cut to the parent).
  uint64_t DeclaredBodyLength() const { return size - headerSize; }
};

// What reading a child's header found.
enum class HeaderResult {
  kAtom,     // a child, in atom
  kEnd,      // the parent holds no further header
  kBadSize,  // a size smaller than the header itself, or a large size cut off
};

// Size 1: a 64-bit size follows the type. Size 0: the atom runs to the end
// of its parent (at the top level, to the end of the file).
constexpr uint32_t kAtomSizeIsLarge = 1;
constexpr uint32_t kAtomSizeToEnd = 0;

// Reads the header of the child at the reader's position inside a parent
// ending at parentEnd. Fewer bytes than a header before parentEnd end the
// parent. Size 1 announces a 64-bit size after the type, size 0 an atom that
// runs to parentEnd. A size below the header is bad; a size that runs past
// parentEnd is cut to it (a file cut short keeps what it holds). Inline: the
// walk reads one for every atom of the movie.
// The eight bytes that open every atom and sample entry (32-bit size, type)
// at the reader's position: taken in place from the source's cached block
// when it holds them, otherwise read by the plain helpers. False when they
// do not all arrive (the position is then short of the header's end).
inline bool ReadSizeAndType(ByteReader* reader, uint32_t* size, uint32_t* type) {
  if (const uint8_t* header = reader->ReadInPlace(kAtomHeaderSize)) {
    *size = LoadU32BE(header);
    *type = LoadU32BE(header + 4);
    return true;
  }
  const uint64_t start = reader->Tell();
  *size = reader->ReadU32BE();
  *type = reader->ReadU32BE();
  return reader->Tell() - start == kAtomHeaderSize;
}

inline HeaderResult ReadAtomHeader(ByteReader* reader, uint64_t parentEnd, Atom* atom) {
  atom->start = reader->Tell();
  if (atom->start >= parentEnd || parentEnd - atom->start < kAtomHeaderSize) {
    return HeaderResult::kEnd;
  }
  // A header cut off ends the parent.
  uint32_t size = 0;
  if (!ReadSizeAndType(reader, &size, &atom->type)) return HeaderResult::kEnd;
  const uint64_t room = parentEnd - atom->start;
  atom->headerSize = kAtomHeaderSize;
  if (size == kAtomSizeIsLarge) {
    atom->headerSize = kLargeAtomHeaderSize;
    if (room < kLargeAtomHeaderSize) return HeaderResult::kBadSize;
    if (const uint8_t* large = reader->ReadInPlace(sizeof atom->size)) {
      atom->size = LoadU64BE(large);
    } else if (!reader->ReadU64BEExact(&atom->size)) {
      return HeaderResult::kBadSize;
    }
  } else if (size == kAtomSizeToEnd) {
    atom->size = room;
  } else {
    atom->size = size;
  }
  if (atom->size < atom->headerSize) return HeaderResult::kBadSize;
  atom->whole = atom->size <= room;
  atom->end = atom->whole ? atom->start + atom->size : parentEnd;
  return HeaderResult::kAtom;
}

// Moves the reader to target, a place inside its extent: forward by a skip,
// which inside the source's cached block costs no call to the source, and
// not at all when the reader stands there; back by a seek. The move's
// result.
inline bool MoveTo(ByteReader* reader, uint64_t target) {
  const uint64_t position = reader->Tell();
  if (target < position) {
    if (target > static_cast<uint64_t>(INT64_MAX)) return false;
    return reader->Seek(static_cast<int64_t>(target), kSeekBegin) != 0;
  }
  const uint64_t ahead = target - position;
  if (ahead == 0) return true;
  if (ahead > static_cast<uint64_t>(INT64_MAX)) return false;
  return reader->Skip(static_cast<int64_t>(ahead)) != 0;
}

}  // namespace klarvo

#endif
