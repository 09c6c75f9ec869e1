// The sample description atom (stsd) of a track's sample table, decoded for
// both the QuickTime and the ISO media parser: video and sound entries, the
// avcC and esds boxes after them, the audio format block, and the naming of
// codecs, profiles and levels.
#ifndef KLARVO_PARSERS_QUICKTIME_SAMPLE_DESCRIPTIONS_H
#define KLARVO_PARSERS_QUICKTIME_SAMPLE_DESCRIPTIONS_H

#include <cstdint>

#include "io/byte_reader.h"
#include "model/codec_names.h"
#include "model/property_store.h"
#include "model/wave_format.h"

namespace klarvo {

// Kinds of the track being walked.
constexpr int32_t kTrackNone = -1;
constexpr int32_t kTrackSound = 0;
constexpr int32_t kTrackVideo = 1;

// QuickTime: entries are classified by the track's media header and named
// by QuickTime's table. ISO: entries are classified and named by their code.
enum class SampleFlavour { kQuickTime, kIso };

// What the decoder shares with the parser that walks the movie.
struct TrackState {
  bool hasVideo = false;
  bool hasAudio = false;
  int32_t trackKind = kTrackNone;
  bool panoramaSeen = false;      // QuickTime: a qtvr handler fixed the picture size
  bool frameRateSet = false;      // ISO: property 9 came from a video track's stts
  double pendingFrameRate = 0.0;  // ISO: rate of an stts met before its stsd
  bool amrTrack = false;          // the sample table's sound entry is AMR
  uint32_t handlerType = 0;       // the current track's media handler
  WaveFormat soundFormat;         // the audio format block written last
  char16_t fourccText[kFourccTextSize] = {};
};

// Decodes the entries of an stsd atom, the reader on its body inside the
// atom's extent. Never fails.
void DecodeSampleDescriptions(PropertyStore* store, ByteReader* reader, TrackState* state,
                              SampleFlavour flavour);

// With the reader on the first extension box of a video entry: the name of
// the H.264 profile its avcC box codes, or of the MPEG-4 Visual profile and
// level its esds box codes (whose indication is also stored); null
// when the box names none.
const char16_t* ReadAvcProfile(ByteReader* reader);
const char16_t* ReadVisualProfile(PropertyStore* store, ByteReader* reader);

// A descriptor length: up to four bytes of 7 bits, most significant first.
uint32_t ReadDescriptorLength(ByteReader* reader);

}  // namespace klarvo

#endif
