// The atom codes of the movie structure and the bounded walk over the
// children of one atom, shared by the QuickTime and the ISO media parser.
// Each parser gives the walk its own dispatch table; the walk itself knows
// only the atom header and the two rules that end it: the end of the parent's
// body, and a step that leaves the reader where the previous step left it.
#ifndef KLARVO_PARSERS_QUICKTIME_ATOM_WALK_H
#define KLARVO_PARSERS_QUICKTIME_ATOM_WALK_H

#include <cstddef>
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
constexpr uint32_t kFourccUdta = Fourcc("udta");
constexpr uint32_t kFourccAmba = Fourcc("AMBA");
constexpr uint32_t kFourccCmov = Fourcc("cmov");
constexpr uint32_t kFourccDcom = Fourcc("dcom");
constexpr uint32_t kFourccCmvd = Fourcc("cmvd");
constexpr uint32_t kFourccZlib = Fourcc("zlib");

// Every atom starts with a 32-bit size (header included) and a type.
constexpr uint32_t kAtomHeaderSize = 8;

// The fixed block sizes the movie and track headers are read as.
constexpr uint32_t kMovieHeaderSize = 100;
constexpr uint32_t kTrackHeaderSize = 84;
// Offsets inside those blocks (version-0 layout).
constexpr uint32_t kMovieHeaderTimeScale = 12;
constexpr uint32_t kMovieHeaderDuration = 16;
constexpr uint32_t kTrackHeaderWidth = 76;
constexpr uint32_t kTrackHeaderHeight = 80;

// Time-to-sample table: version and flags, entry count, then 8-byte entries.
constexpr uint32_t kSttsEntriesOffset = kAtomHeaderSize + 8;
constexpr uint32_t kSttsEntrySize = 8;

// The header of the child atom being handled.
struct AtomHeader {
  uint64_t start;  // position of the size field
  uint32_t size;
  uint32_t type;

  uint64_t End() const { return start + size; }
  // The body length as a forward distance: a size below 8 wraps to nearly
  // 4 GiB ahead, never backwards.
  uint32_t BodyLength() const { return size - kAtomHeaderSize; }
};

// Moves the reader to the end of atom (backwards when a fixed-size read ran
// past an atom shorter than the block). The skip's result is not needed: the
// progress check of the walk catches a reader that did not move.
inline void SkipToAtomEnd(ByteReader* reader, const AtomHeader& atom) {
  reader->Skip(static_cast<int64_t>(atom.End() - reader->Tell()));
}

// A table row: the child type and the member that handles it. A handler
// returns false to fail the walk.
template <typename Parser>
struct AtomHandler {
  uint32_t type;
  bool (Parser::*handle)(const AtomHeader& atom);
};

// Walks the children of a body of bodyLength bytes that starts at the
// reader's position. Types the table does not name are passed over; the walk
// never moves to a child's end by itself, so a handler that read more or
// less than its atom leaves the next header to be read from where it stopped.
template <typename Parser, size_t N>
bool WalkAtoms(Parser* parser, ByteReader* reader, uint32_t bodyLength,
               const AtomHandler<Parser> (&table)[N]) {
  const uint64_t end = reader->Tell() + bodyLength;
  bool moved = false;
  uint64_t previous = 0;
  while (reader->Tell() < end) {
    AtomHeader atom;
    atom.start = reader->Tell();
    atom.size = reader->ReadU32BE();
    atom.type = reader->ReadU32BE();
    const AtomHandler<Parser>* handler = nullptr;
    for (const AtomHandler<Parser>& row : table) {
      if (row.type == atom.type) {
        handler = &row;
        break;
      }
    }
    if (handler == nullptr) {
      reader->Skip(atom.BodyLength());
    } else if (!(parser->*handler->handle)(atom)) {
      return false;
    }
    // A step that did not move the reader would repeat for ever.
    if (moved && reader->Tell() == previous) return false;
    previous = reader->Tell();
    moved = true;
  }
  return true;
}

}  // namespace klarvo

#endif
