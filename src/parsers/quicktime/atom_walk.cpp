#include "parsers/quicktime/atom_walk.h"

namespace klarvo {
namespace {

// Size 1: a 64-bit size follows the type. Size 0: the atom runs to the end
// of its parent (at the top level, to the end of the file).
constexpr uint32_t kSizeIsLarge = 1;
constexpr uint32_t kSizeToEnd = 0;

}  // namespace

HeaderResult ReadAtomHeader(ByteReader* reader, uint64_t parentEnd, Atom* atom) {
  atom->start = reader->Tell();
  if (atom->start >= parentEnd || parentEnd - atom->start < kAtomHeaderSize) {
    return HeaderResult::kEnd;
  }
  // The plain helpers take the eight bytes from the source's cached block;
  // a byte that does not arrive leaves the position short of the header's
  // end, which ends the parent as a header cut off does.
  const uint32_t size = reader->ReadU32BE();
  atom->type = reader->ReadU32BE();
  if (reader->Tell() - atom->start != kAtomHeaderSize) return HeaderResult::kEnd;
  const uint64_t room = parentEnd - atom->start;
  atom->headerSize = kAtomHeaderSize;
  if (size == kSizeIsLarge) {
    atom->headerSize = kLargeAtomHeaderSize;
    if (room < kLargeAtomHeaderSize || !reader->ReadU64BEExact(&atom->size)) {
      return HeaderResult::kBadSize;
    }
  } else if (size == kSizeToEnd) {
    atom->size = room;
  } else {
    atom->size = size;
  }
  if (atom->size < atom->headerSize) return HeaderResult::kBadSize;
  atom->whole = atom->size <= room;
  atom->end = atom->whole ? atom->start + atom->size : parentEnd;
  return HeaderResult::kAtom;
}

bool MoveTo(ByteReader* reader, uint64_t target) {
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
