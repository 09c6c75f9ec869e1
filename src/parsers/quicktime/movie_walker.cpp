#include "parsers/quicktime/movie_walker.h"

#include <zlib.h>

#include <memory>
#include <new>

#include "io/memory_source.h"
#include "model/property_ids.h"
#include "parsers/quicktime/movie_tags.h"
#include "platform/text.h"

namespace klarvo {
namespace {

constexpr uint32_t kFourccVide = Fourcc("vide");
constexpr uint32_t kFourccSoun = Fourcc("soun");
constexpr uint32_t kFourccQtvr = Fourcc("qtvr");
// Handlers of text and subtitle tracks: QuickTime text, subtitles, ISO
// subtitles and closed captions.
constexpr uint32_t kFourccText = Fourcc("text");
constexpr uint32_t kFourccSbtl = Fourcc("sbtl");
constexpr uint32_t kFourccSubt = Fourcc("subt");
constexpr uint32_t kFourccClcp = Fourcc("clcp");
constexpr uint32_t kFourccCovr = Fourcc("covr");

// An AMBA user-data atom gives the video handler a fixed text; in a
// QuickTime movie it also marks the movie as generic ISO media.
constexpr uint32_t kAmbaSubtype = KVO_SUBTYPE_ISO_GENERIC;
constexpr char16_t kAmbaHandlerName[] = u"mbarella avc";

// The media handler's fields before its name's length byte, and where the
// component subtype lies among them.
constexpr uint32_t kHandlerFieldsSize = 24;
constexpr uint32_t kHandlerSubtypeOffset = 8;
constexpr uint32_t kHandlerNameRoom = 255;

// A decompressed movie is parsed once; a compressed movie atom inside it is
// refused, so that a file cannot nest decompressions.
constexpr int kMaxCompressedMovieDepth = 1;
// The cmvd fields before the stream: size, type, uncompressed size.
constexpr uint32_t kCmvdFixedSize = 12;
// zlib expands a stream at most about 1032 times; a larger declared size
// could only come from a damaged or hostile file.
constexpr uint64_t kZlibMaxExpansion = 1032;
constexpr uint64_t kZlibExpansionSlack = 1024;

}  // namespace

const MovieWalker::Tables& MovieWalker::TablesOf(MovieFlavour flavour) {
  // QuickTime: the media headers tell a track's kind, the handler names the
  // track, and the movie may be stored compressed.
  static constexpr Rule kQtFile[] = {
      {kFourccMoov, &MovieWalker::OnMovie},  // the movie; nothing after it is read
  };
  static constexpr Rule kQtMoov[] = {
      {kFourccMvhd, &MovieWalker::OnMovieHeader},      // movie header
      {kFourccTrak, &MovieWalker::OnTrack},            // one track
      {kFourccCmov, &MovieWalker::OnCompressedMovie},  // the movie, zlib-compressed
      {kFourccUdta, &MovieWalker::OnUserData},         // user data
  };
  static constexpr Rule kQtMdia[] = {
      {kFourccMdhd, &MovieWalker::OnMediaHeader},       // time scale and duration
      {kFourccHdlr, &MovieWalker::OnMediaHandler},      // media handler and its name
      {kFourccMinf, &MovieWalker::OnMediaInformation},  // media information
  };
  static constexpr Rule kQtMinf[] = {
      {kFourccVmhd, &MovieWalker::OnVideoMediaHeader},  // the track is video
      {kFourccSmhd, &MovieWalker::OnSoundMediaHeader},  // the track is sound
      {kFourccStbl, &MovieWalker::OnSampleTable},       // sample table
  };
  static constexpr Rule kQtStbl[] = {
      {kFourccStsd, &MovieWalker::OnSampleDescriptions},     // sample descriptions
      {kFourccStts, &MovieWalker::OnQuickTimeTimeToSample},  // time to sample: frame rate
      {kFourccStsz, &MovieWalker::OnSampleSizes},            // sample sizes: AMR bit rate
  };
  // User data: the marks and tags below, and QuickTime's text atoms.
  static constexpr Rule kQtUdta[] = {
      {kFourccAmba, &MovieWalker::OnQuickTimeAmba},  // AMBA mark: sub-type and handler text
      {kFourccMeta, &MovieWalker::OnMetadata},       // metadata: the item list
  };
  // ISO: the sample entries tell a track's kind; the file type names the
  // sub-type. Handlers, media headers and compressed movies are passed over.
  static constexpr Rule kIsoFile[] = {
      {kFourccFtyp, &MovieWalker::OnFileType},  // file type: the major brand
      {kFourccMoov, &MovieWalker::OnMovie},     // the movie; nothing after it is read
  };
  static constexpr Rule kIsoMoov[] = {
      {kFourccMvhd, &MovieWalker::OnMovieHeader},  // movie header
      {kFourccTrak, &MovieWalker::OnTrack},        // one track
      {kFourccUdta, &MovieWalker::OnUserData},     // user data
  };
  static constexpr Rule kIsoMdia[] = {
      {kFourccMdhd, &MovieWalker::OnMediaHeader},       // time scale and duration
      {kFourccHdlr, &MovieWalker::OnIsoMediaHandler},   // handler type; no name is read
      {kFourccMinf, &MovieWalker::OnMediaInformation},  // media information
  };
  static constexpr Rule kIsoMinf[] = {
      {kFourccStbl, &MovieWalker::OnSampleTable},  // sample table
  };
  static constexpr Rule kIsoStbl[] = {
      {kFourccStsd, &MovieWalker::OnSampleDescriptions},  // sample descriptions
      {kFourccStts, &MovieWalker::OnIsoTimeToSample},     // time to sample: frame rate
      {kFourccStsz, &MovieWalker::OnSampleSizes},         // sample sizes: AMR bit rate
  };
  static constexpr Rule kIsoUdta[] = {
      {kFourccAmba, &MovieWalker::OnIsoAmba},   // AMBA mark: handler text
      {kFourccMeta, &MovieWalker::OnMetadata},  // metadata: the item list
  };
  // Both: a track's header and media, and the tags of the metadata box.
  static constexpr Rule kTrak[] = {
      {kFourccTkhd, &MovieWalker::OnTrackHeader},    // track header: picture size
      {kFourccMdia, &MovieWalker::OnMedia},          // the track's media
      {kFourccUdta, &MovieWalker::OnTrackUserData},  // the track's user data
  };
  // Some muxers put the movie's item list in a track's user data.
  static constexpr Rule kTrackUdta[] = {
      {kFourccMeta, &MovieWalker::OnMetadata},  // metadata: the item list
  };
  static constexpr Rule kMeta[] = {
      {kFourccIlst, &MovieWalker::OnItemList},  // the item list: one tag per item
  };
  // Each item of the list is a tag, its type naming the tag.
  static constexpr Rule kIlst[] = {
      {kFourccCovr, &MovieWalker::OnListItem},  // cover art
  };

  static constexpr Tables kQuickTime = {
      TableOf(kQtFile), TableOf(kQtMoov),
      TableOf(kTrak),   TableOf(kTrackUdta),
      TableOf(kQtMdia), TableOf(kQtMinf),
      TableOf(kQtStbl), TableOf(kQtUdta, &MovieWalker::OnUserDataText),
      TableOf(kMeta),   TableOf(kIlst, &MovieWalker::OnListItem),
  };
  static constexpr Tables kIso = {
      TableOf(kIsoFile), TableOf(kIsoMoov),
      TableOf(kTrak),    TableOf(kTrackUdta),
      TableOf(kIsoMdia), TableOf(kIsoMinf),
      TableOf(kIsoStbl), TableOf(kIsoUdta),
      TableOf(kMeta),    TableOf(kIlst, &MovieWalker::OnListItem),
  };
  return flavour == MovieFlavour::kQuickTime ? kQuickTime : kIso;
}

MovieWalker::MovieWalker(ByteReader* reader, PropertyStore* store, MovieFlavour flavour)
    : reader_(reader), store_(store), flavour_(flavour), tables_(TablesOf(flavour)) {}

bool MovieWalker::WalkFile() {
  // At the top level the parent is the whole source.
  switch (WalkChildren(tables_.file, reader_->Tell() + reader_->Remaining())) {
    case WalkEnd::kFailed: return false;
    case WalkEnd::kDone:
    case WalkEnd::kStopped:
    case WalkEnd::kBadSize: break;
  }
  // A compressed movie's duration is the file's: the outer walk writes it.
  if (compressed_depth_ == 0) SetMovieDuration();
  return true;
}

MovieWalker::WalkEnd MovieWalker::WalkChildren(const Table& table, uint64_t parentEnd) {
  for (;;) {
    Atom atom;
    switch (ReadAtomHeader(reader_, parentEnd, &atom)) {
      case HeaderResult::kEnd: return WalkEnd::kDone;
      case HeaderResult::kBadSize: return WalkEnd::kBadSize;
      case HeaderResult::kAtom: break;
    }
    Handler handle = table.other;
    for (size_t i = 0; i < table.count; ++i) {
      if (table.rows[i].type == atom.type) {
        handle = table.rows[i].handle;
        break;
      }
    }
    if (handle == nullptr) {
      // A child no handler reads is stepped over: the reader stands on its
      // body, which lies inside the parent.
      if (!MoveTo(reader_, atom.end)) return WalkEnd::kFailed;
      continue;
    }
    ReaderExtent child(reader_, atom.end - reader_->Tell());
    const Step step = (this->*handle)(atom);
    if (step == Step::kFail) return WalkEnd::kFailed;
    // Every child ends where its size says, whatever its handler read.
    if (!child.SkipToEnd()) return WalkEnd::kFailed;
    if (step == Step::kStop) return WalkEnd::kStopped;
  }
}

MovieWalker::Step MovieWalker::Descend(const Table& table, const Atom& atom) {
  // The reader stands inside the atom's extent, which ends where the atom
  // does.
  switch (WalkChildren(table, atom.end)) {
    case WalkEnd::kDone:
    case WalkEnd::kStopped: return Step::kContinue;
    case WalkEnd::kBadSize:
    case WalkEnd::kFailed: return Step::kFail;
  }
  return Step::kFail;
}

void MovieWalker::UpdateMovieDuration(const MediaTime& time) {
  if (UpdateDuration(time, &time_scale_, &duration_ms_)) duration_known_ = true;
}

void MovieWalker::SetMovieDuration() {
  if (!duration_known_) return;
  store_->SetUInt32(prop::kDuration, duration_ms_);
  // QuickTime reports the movie's duration for both kinds of stream too.
  if (flavour_ == MovieFlavour::kQuickTime) {
    store_->SetUInt32(prop::kVideoDuration, duration_ms_);
    store_->SetUInt32(prop::kAudioDuration, duration_ms_);
  }
}

MovieWalker::Step MovieWalker::OnFileType(const Atom& /*atom*/) {
  brand_ = reader_->ReadU32BE();
  brand_seen_ = true;
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnMovie(const Atom& atom) {
  return Descend(tables_.moov, atom) == Step::kFail ? Step::kFail : Step::kStop;
}

MovieWalker::Step MovieWalker::OnMovieHeader(const Atom& atom) {
  MediaTime time;
  if (!ReadMovieHeader(reader_, atom, &time)) return Step::kFail;
  UpdateMovieDuration(time);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnTrack(const Atom& atom) {
  track_.handlerType = 0;
  return Descend(tables_.trak, atom);
}

MovieWalker::Step MovieWalker::OnTrackUserData(const Atom& atom) {
  Descend(tables_.trackUdta, atom);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnMetadata(const Atom& atom) {
  // An ISO metadata box starts with a version and flags; QuickTime's has
  // none, and its first child (the handler) follows the header directly.
  // Looked at in place where the source's cached block holds the first
  // eight bytes; otherwise read and sought back over.
  if (const uint8_t* first = reader_->Peek(8)) {
    if (LoadU32BE(first + 4) != kFourccHdlr) reader_->Skip(4);
    Descend(tables_.meta, atom);
    return Step::kContinue;
  }
  uint8_t peek[8] = {};
  const uint64_t body = reader_->Tell();
  if (reader_->ReadExact(peek, sizeof peek) && LoadU32BE(peek + 4) == kFourccHdlr) {
    if (!reader_->Seek(static_cast<int64_t>(body), kSeekBegin)) return Step::kContinue;
  } else if (!reader_->Seek(static_cast<int64_t>(body + 4), kSeekBegin)) {
    return Step::kContinue;
  }
  // A damaged list loses its tags, not the movie.
  Descend(tables_.meta, atom);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnItemList(const Atom& atom) {
  Descend(tables_.ilst, atom);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnListItem(const Atom& atom) {
  ReadListItem(reader_, atom.type, store_);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnUserDataText(const Atom& atom) {
  ReadUserDataText(reader_, atom.type, store_);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnCompressedMovie(const Atom& /*atom*/) {
  return ReadCompressedMovie() ? Step::kContinue : Step::kFail;
}

MovieWalker::Step MovieWalker::OnUserData(const Atom& atom) { return Descend(tables_.udta, atom); }

MovieWalker::Step MovieWalker::OnTrackHeader(const Atom& atom) {
  return ReadTrackHeader(reader_, atom, &track_width_, &track_height_) ? Step::kContinue
                                                                       : Step::kFail;
}

MovieWalker::Step MovieWalker::OnMedia(const Atom& atom) { return Descend(tables_.mdia, atom); }

MovieWalker::Step MovieWalker::OnMediaHeader(const Atom& /*atom*/) {
  media_time_ = ReadMediaHeader(reader_);
  UpdateMovieDuration(media_time_);
  return Step::kContinue;
}

uint32_t MovieWalker::ReadHandlerType(bool* nameFollows) {
  // Version and flags, component type, subtype and manufacturer, component
  // flags and flags mask; the name follows them.
  uint8_t copy[kHandlerFieldsSize] = {};
  const uint8_t* fields = reader_->ReadInPlace(kHandlerFieldsSize);
  uint32_t got = kHandlerFieldsSize;
  if (fields == nullptr) {
    got = reader_->ReadBytes(copy, sizeof copy);
    fields = copy;
  }
  *nameFollows = got == kHandlerFieldsSize;
  const uint32_t subtype =
      got >= kHandlerSubtypeOffset + 4 ? LoadU32BE(fields + kHandlerSubtypeOffset) : 0;
  track_.handlerType = subtype;
  if (subtype == kFourccVide) {
    ++video_tracks_;
  } else if (subtype == kFourccSoun) {
    ++sound_tracks_;
  } else if (subtype == kFourccText || subtype == kFourccSbtl || subtype == kFourccSubt ||
             subtype == kFourccClcp) {
    ++subtitle_tracks_;
  }
  return subtype;
}

MovieWalker::Step MovieWalker::OnIsoMediaHandler(const Atom& /*atom*/) {
  bool nameFollows = false;
  ReadHandlerType(&nameFollows);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnMediaHandler(const Atom& /*atom*/) {
  // The name is a counted string that must stay inside the atom. An atom
  // too short for the fields holds no name.
  bool nameFollows = false;
  const uint32_t subtype = ReadHandlerType(&nameFollows);
  // A length byte that does not arrive reads as 0: no name.
  const uint8_t nameLength = nameFollows ? reader_->ReadU8() : 0;
  char name[kHandlerNameRoom];
  const uint32_t n = reader_->ReadBytes(name, nameLength);
  char16_t text[kHandlerNameRoom];
  const size_t units = platform::AnsiToUtf16(name, n, text, kHandlerNameRoom);

  if (subtype == kFourccVide) {
    // After an AMBA atom the video handler text is fixed.
    if (units != 0 && !amba_seen_) store_->SetString(prop::kVideoHandlerName, text, units);
  } else if (subtype == kFourccSoun) {
    if (units != 0) store_->SetString(prop::kSoundHandlerName, text, units);
  } else if (subtype == kFourccQtvr) {
    // A panorama's picture size is its track's, not its tiles'.
    track_.panoramaSeen = true;
    if (track_width_ != 0 && track_height_ != 0) {
      store_->SetUInt16(prop::kPictureWidth, track_width_);
      store_->SetUInt16(prop::kPictureHeight, track_height_);
    }
  }
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnMediaInformation(const Atom& atom) {
  return Descend(tables_.minf, atom);
}

MovieWalker::Step MovieWalker::OnVideoMediaHeader(const Atom& /*atom*/) {
  track_.trackKind = kTrackVideo;
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnSoundMediaHeader(const Atom& /*atom*/) {
  track_.trackKind = kTrackSound;
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnSampleTable(const Atom& atom) {
  if (Descend(tables_.stbl, atom) == Step::kFail) return Step::kFail;
  track_.trackKind = kTrackNone;
  track_.amrTrack = false;
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnSampleSizes(const Atom& /*atom*/) {
  // AMR frames vary with the mode: the bit rate is what the samples hold
  // over the track's duration.
  if (!track_.amrTrack) return Step::kContinue;
  const uint32_t durationMs = DurationMs(media_time_);
  uint64_t total = 0;
  if (durationMs == 0 || !ReadSampleSizeTotal(reader_, &total) || total == 0) {
    return Step::kContinue;
  }
  const uint64_t bitRate = total * 8 * 1000 / durationMs;
  const auto clamped = static_cast<uint32_t>(bitRate > UINT32_MAX ? UINT32_MAX : bitRate);
  store_->SetUInt32(prop::kAudioBitrate, clamped);
  track_.soundFormat.avgBytesPerSec = clamped / 8;
  SetAudioFormat(store_, track_.soundFormat);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnSampleDescriptions(const Atom& /*atom*/) {
  DecodeSampleDescriptions(
      store_, reader_, &track_,
      flavour_ == MovieFlavour::kQuickTime ? SampleFlavour::kQuickTime : SampleFlavour::kIso);
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnQuickTimeTimeToSample(const Atom& /*atom*/) {
  // The time scale read last is the track's own when its mdhd precedes minf.
  if (track_.trackKind == kTrackVideo) {
    double rate = 0.0;
    if (ReadSampleRate(reader_, time_scale_, &rate)) store_->SetDouble(prop::kFrameRate, rate);
  }
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnIsoTimeToSample(const Atom& /*atom*/) {
  double rate = 0.0;
  ReadSampleRate(reader_, time_scale_, &rate);
  if (track_.trackKind == kTrackVideo) {
    // Written even when 0.0: the video track's own table has the last word.
    store_->SetDouble(prop::kFrameRate, rate);
    track_.frameRateSet = true;
  } else if (track_.trackKind == kTrackNone) {
    // The sample entry that tells the track's kind comes later.
    track_.pendingFrameRate = rate;
  }
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnQuickTimeAmba(const Atom& /*atom*/) {
  store_->SetUInt32(prop::kContainerSubtype, kAmbaSubtype);
  store_->SetString(prop::kVideoHandlerName, kAmbaHandlerName);
  amba_seen_ = true;
  return Step::kContinue;
}

MovieWalker::Step MovieWalker::OnIsoAmba(const Atom& /*atom*/) {
  store_->SetString(prop::kVideoHandlerName, kAmbaHandlerName);
  return Step::kContinue;
}

bool MovieWalker::ReadCompressedMovie() {
  if (compressed_depth_ >= kMaxCompressedMovieDepth) return false;
  reader_->ReadU32BE();  // dcom size
  if (reader_->ReadU32BE() != kFourccDcom) return false;
  if (reader_->ReadU32BE() != kFourccZlib) return false;
  const uint32_t cmvdSize = reader_->ReadU32BE();
  if (reader_->ReadU32BE() != kFourccCmvd) return false;
  const uint32_t uncompressedSize = reader_->ReadU32BE();

  // The stream must be there in full: a size the atom cannot hold is a
  // short read, found before anything is allocated.
  if (cmvdSize < kCmvdFixedSize) return false;
  const uint32_t compressedSize = cmvdSize - kCmvdFixedSize;
  if (compressedSize == 0 || compressedSize > reader_->Remaining()) return false;
  const uint64_t expansionBound = kZlibMaxExpansion * compressedSize + kZlibExpansionSlack;
  const uint64_t outputSize = uncompressedSize < expansionBound ? uncompressedSize : expansionBound;
  std::unique_ptr<uint8_t[]> compressed(new (std::nothrow) uint8_t[compressedSize]);
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[outputSize]);
  if (!compressed || !output) return false;
  if (!reader_->ReadExact(compressed.get(), compressedSize)) return false;

  uLongf outputLength = static_cast<uLongf>(outputSize);
  if (uncompress(output.get(), &outputLength, compressed.get(), compressedSize) < 0) return false;
  compressed.reset();

  // The decompressed bytes are walked like a file; every field is shared,
  // and the reader in use before is the one in use after. The movie inside
  // counts as read when the tracks so far hold a sample description.
  MemorySource source(std::move(output), outputLength);
  ByteReader nested(&source);
  ByteReader* outer = reader_;
  reader_ = &nested;
  ++compressed_depth_;
  const bool walked = WalkFile();
  --compressed_depth_;
  reader_ = outer;
  return walked && (track_.hasVideo || track_.hasAudio);
}

void SetStreamCounts(const MovieWalker& walker, PropertyStore* store) {
  store->SetUInt32(prop::kVideoStreamCount, walker.videoTracks());
  store->SetUInt32(prop::kAudioStreamCount, walker.soundTracks());
  store->SetUInt32(prop::kSubtitleStreamCount, walker.subtitleTracks());
}

}  // namespace klarvo
