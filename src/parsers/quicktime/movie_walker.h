// The one walk over the atom tree of a QuickTime movie or an ISO media file.
// The two flavours share every step and differ only in their dispatch tables
// (which atoms each level reads) and in a few flavour rules (which properties
// a duration writes, how a frame rate waits for its track's kind). Each child
// is read inside its own extent, and after every handler the reader moves to
// the child's end, whatever the handler read.
#ifndef KLARVO_PARSERS_QUICKTIME_MOVIE_WALKER_H
#define KLARVO_PARSERS_QUICKTIME_MOVIE_WALKER_H

#include <cstddef>
#include <cstdint>

#include "io/byte_reader.h"
#include "model/property_store.h"
#include "parsers/quicktime/atom_walk.h"
#include "parsers/quicktime/movie_atoms.h"
#include "parsers/quicktime/sample_descriptions.h"

namespace klarvo {

enum class MovieFlavour { kQuickTime, kIso };

class MovieWalker {
 public:
  MovieWalker(ByteReader* reader, PropertyStore* store, MovieFlavour flavour);

  // Walks the top-level atoms up to and including the movie atom; nothing
  // after it is read. False when the file fails: a movie atom that fails, or
  // a move to a child's end that the source refuses. A top-level size
  // smaller than its header ends the walk (a raw H.264 stream starts with
  // 00 00 00 01).
  bool WalkFile();

  const TrackState& tracks() const { return track_; }
  // Tracks by their media handler: video, sound, and text or subtitles.
  uint32_t videoTracks() const { return video_tracks_; }
  uint32_t soundTracks() const { return sound_tracks_; }
  uint32_t subtitleTracks() const { return subtitle_tracks_; }
  uint32_t durationMs() const { return duration_ms_; }
  // The major brand of the last file type atom, 0 without one (ISO only).
  uint32_t brand() const { return brand_; }
  bool brandSeen() const { return brand_seen_; }

 private:
  // What a handler asks of the walk after it.
  enum class Step { kContinue, kStop, kFail };
  using Handler = Step (MovieWalker::*)(const Atom& atom);
  struct Rule {
    uint32_t type;
    Handler handle;
  };
  // Rows by type, and a handler for every other type (or none).
  struct Table {
    const Rule* rows;
    size_t count;
    Handler other;
  };
  template <size_t N>
  static constexpr Table TableOf(const Rule (&rows)[N], Handler other = nullptr) {
    return Table{rows, N, other};
  }
  // The tables of one flavour, one per level of the tree.
  struct Tables {
    Table file, moov, trak, trackUdta, mdia, minf, stbl, udta, meta, ilst;
  };
  static const Tables& TablesOf(MovieFlavour flavour);

  // How a walk over the children of one extent ended.
  enum class WalkEnd { kDone, kStopped, kBadSize, kFailed };
  // The children from the reader's position to parentEnd, the end of the
  // extent the reader stands in.
  WalkEnd WalkChildren(const Table& table, uint64_t parentEnd);
  // A handler's walk into the children of its atom: a bad size fails it.
  Step Descend(const Table& table, const Atom& atom);

  // Handlers, one per atom type and flavour rule; each is called with the
  // reader on the body's first byte, inside the child's extent.
  Step OnFileType(const Atom& atom);
  Step OnMovie(const Atom& atom);
  Step OnMovieHeader(const Atom& atom);
  Step OnTrack(const Atom& atom);
  Step OnCompressedMovie(const Atom& atom);
  Step OnUserData(const Atom& atom);
  Step OnTrackHeader(const Atom& atom);
  Step OnMedia(const Atom& atom);
  Step OnMediaHeader(const Atom& atom);
  Step OnMediaHandler(const Atom& atom);
  Step OnIsoMediaHandler(const Atom& atom);
  Step OnTrackUserData(const Atom& atom);
  Step OnMetadata(const Atom& atom);
  Step OnItemList(const Atom& atom);
  Step OnListItem(const Atom& atom);
  Step OnUserDataText(const Atom& atom);
  Step OnMediaInformation(const Atom& atom);
  Step OnVideoMediaHeader(const Atom& atom);
  Step OnSoundMediaHeader(const Atom& atom);
  Step OnSampleTable(const Atom& atom);
  Step OnSampleDescriptions(const Atom& atom);
  Step OnSampleSizes(const Atom& atom);
  Step OnQuickTimeTimeToSample(const Atom& atom);
  Step OnIsoTimeToSample(const Atom& atom);
  Step OnQuickTimeAmba(const Atom& atom);
  Step OnIsoAmba(const Atom& atom);

  bool ReadCompressedMovie();
  void UpdateMovieDuration(const MediaTime& time);
  // Writes the movie's duration as the headers left it.
  void SetMovieDuration();
  // Reads a media handler's fields and counts its track; the subtype.
  uint32_t ReadHandlerType(bool* nameFollows);

  // The reader in use; a reader over the decompressed bytes stands in while
  // a compressed movie atom is parsed.
  ByteReader* reader_;
  PropertyStore* store_;
  MovieFlavour flavour_;
  const Tables& tables_;
  TrackState track_;
  uint32_t duration_ms_ = 0;
  uint32_t time_scale_ = 0;
  // A header with a time scale was read: the duration is written once the
  // walk is done.
  bool duration_known_ = false;
  // The picture size of the last track header, and the time of the last
  // media header (the current track's).
  uint16_t track_width_ = 0;
  uint16_t track_height_ = 0;
  MediaTime media_time_;
  bool amba_seen_ = false;
  uint32_t video_tracks_ = 0;
  uint32_t sound_tracks_ = 0;
  uint32_t subtitle_tracks_ = 0;
  uint32_t brand_ = 0;
  bool brand_seen_ = false;
  // Compressed movie atoms being parsed around the current one.
  int compressed_depth_ = 0;
};

// Properties 203 to 205: the tracks of each kind the walk counted.
void SetStreamCounts(const MovieWalker& walker, PropertyStore* store);

}  // namespace klarvo

#endif
