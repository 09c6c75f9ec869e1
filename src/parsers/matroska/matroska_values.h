// The typed values of the Matroska elements the parser reads (the Info,
// each TrackEntry, the file-level tags), and the readers that take them from
// an element's payload in memory. Texts and binary fields are views of that
// payload: the parser keeps its payloads until the values are stored.
#ifndef KLARVO_PARSERS_MATROSKA_MATROSKA_VALUES_H
#define KLARVO_PARSERS_MATROSKA_MATROSKA_VALUES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parsers/matroska/ebml_element.h"

namespace klarvo::matroska {

// The unit of every timestamp when the Info states none: one millisecond.
constexpr uint64_t kDefaultTimestampScale = 1000000;

// Bytes of a binary field, in place in its element's payload.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t operator[](size_t i) const { return data_[i]; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A text kept until the values are stored: in place in a loaded payload,
// or, for a long text of an element read as a stream, left in the file
// (cut to the value limit, ending at its first NUL, and never empty): data
// is then the parser's room that holds the text's position.
struct KeptText {
  const char* data = nullptr;
  uint32_t size = 0;  // bytes in place, or in the file
  bool inFile = false;
  KeptText() = default;
  explicit KeptText(std::string_view text)
      : data(text.data()), size(static_cast<uint32_t>(text.size())) {}
  bool empty() const { return size == 0; }
  std::string_view view() const { return std::string_view(data, size); }
};

struct SegmentInfo {
  uint64_t timestampScale = kDefaultTimestampScale;  // nanoseconds per tick
  std::optional<double> duration;                    // in ticks
  std::optional<int64_t> dateUtc;                    // nanoseconds since 2001-01-01T00:00:00 UTC
  KeptText title;
  KeptText muxingApp;
  KeptText writingApp;
};

struct VideoSettings {
  uint64_t pixelWidth = 0;
  uint64_t pixelHeight = 0;
  uint64_t cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
  uint64_t displayWidth = 0;  // 0 when not stated
  uint64_t displayHeight = 0;
  uint64_t displayUnit = 0;  // 0 pixels, 1 cm, 2 inches, 3 aspect ratio, 4 unknown
  uint64_t bitsPerChannel = 0;
};

struct AudioSettings {
  double samplingFrequency = 8000.0;
  std::optional<double> outputSamplingFrequency;
  uint64_t channels = 1;
  uint64_t bitDepth = 0;
  bool channelsStated = false;
};

struct Track {
  uint64_t number = 0;
  uint64_t uid = 0;
  uint64_t type = 0;
  bool enabled = true;
  bool isDefault = true;
  uint64_t defaultDuration = 0;  // nanoseconds per frame; 0 when not stated
  std::string_view codecId;
  ByteView codecPrivate;
  // The codec private data is itself compressed or encrypted: it cannot be
  // read as stored.
  bool privateEncoded = false;
  bool hasVideo = false;
  VideoSettings video;
  bool hasAudio = false;
  AudioSettings audio;
};

// The tag names read at the file level.
enum TagField {
  kTagTitle,
  kTagArtist,
  kTagAlbum,
  kTagGenre,
  kTagPartNumber,
  kTagTotalParts,
  kTagDisc,
  kTagDateReleased,
  kTagDateRecorded,
  kTagDate,
  kTagComment,
  kTagAlbumArtist,
  kTagComposer,
  kTagCopyright,
  kTagEncoder,
  kTagFieldCount,
};

// File-level tag values by the level of their target: the item itself
// (TargetTypeValue below 50: track, song, chapter) and the collection it
// belongs to (50 and above: album, movie, edition). The first value of each
// name at each level is kept; an empty value is never kept, so an empty
// view means the name has no value at that level.
struct FileTags {
  KeptText item[kTagFieldCount];
  KeptText collection[kTagFieldCount];
  bool hasItemLevel = false;
};

// At most this many TrackEntry elements are read (and counted).
constexpr size_t kMaxTracks = 1024;

// What the file's tracks come to: the count of each type, and the track of
// each type that describes the file, the first enabled one with a default
// one preferred.
struct TrackSet {
  size_t read = 0;  // TrackEntry elements read
  uint32_t videoCount = 0;
  uint32_t audioCount = 0;
  uint32_t subtitleCount = 0;
  std::optional<Track> video;
  std::optional<Track> audio;
};
// At most this many Tag and SimpleTag elements are looked at, over all
// Tags elements.
constexpr size_t kMaxTagsLooked = 4096;
// A tag value (and the Info's texts) is read up to this many bytes.
constexpr size_t kMaxTagValueBytes = 65536;
// CodecIDs are short names ("V_MPEG4/ISO/AVC"); a longer one is cut.
constexpr size_t kMaxCodecIdBytes = 64;

void ReadSegmentInfo(const ebml::Element& info, SegmentInfo* out);
// One child of the Info: its numbers; its texts (title, muxing and writing
// application) in place.
void ReadSegmentInfoField(const ebml::Element& child, SegmentInfo* out);

// The target level of a tag with no TargetTypeValue: an album or a movie.
constexpr uint64_t kDefaultTargetType = 50;

// What the Targets of a Tag say about the tags it holds.
struct Target {
  uint64_t typeValue = kDefaultTargetType;
  bool fileLevel = true;  // no track, edition, chapter or attachment named
};
// One child of a Targets element.
void ReadTargetField(const ebml::Element& field, Target* target);
// The tag field a SimpleTag name stands for; false for a name not read.
bool FieldOfName(std::string_view name, TagField* field);
// SimpleTags of one Tag held while its Targets are looked for; writers
// store one to two dozen.
constexpr size_t kSimpleTagsAside = 32;
// Adds the tracks of a Tracks element (kMaxTracks in all).
void ReadTracks(const ebml::Element& tracks, TrackSet* out);
// Adds the file-level values of a Tags element; *looked counts the Tag and
// SimpleTag elements looked at so far.
void ReadTags(const ebml::Element& tags, FileTags* out, size_t* looked);

}  // namespace klarvo::matroska

#endif
