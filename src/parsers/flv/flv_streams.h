// What the FLV parser learns from the metadata script tag and from the first
// audio and video tags, how each tag header is decoded, and how it all
// becomes properties.
#ifndef KLARVO_PARSERS_FLV_FLV_STREAMS_H
#define KLARVO_PARSERS_FLV_FLV_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/property_store.h"
#include "parsers/codecs/aac_config.h"
#include "parsers/codecs/h264_sps.h"
#include "parsers/flv/amf0_reader.h"

namespace klarvo {

// Tag types (the low five bits of a tag's first byte).
constexpr uint8_t kFlvTagAudio = 8;
constexpr uint8_t kFlvTagVideo = 9;
constexpr uint8_t kFlvTagScript = 18;

// Audio sound formats with a meaning of their own here.
constexpr uint32_t kFlvSoundMp3 = 2;
constexpr uint32_t kFlvSoundAac = 10;
constexpr uint32_t kFlvSoundMp3At8kHz = 14;
// Video codec ids with a meaning of their own here.
constexpr uint32_t kFlvVideoSorensonH263 = 2;
constexpr uint32_t kFlvVideoAvc = 7;

// Metadata keys that carry tags (see kTagKeys).
constexpr size_t kFlvTagKeyCount = 17;

// A tag of the metadata: the property and the value as the array holds it
// (a text in place in the script tag's bytes, or a number).
struct FlvTag {
  PropertyId property = 0;
  Amf0Item value;
};

// The figures and tags of the "onMetaData" array, each as the writer gave
// it (absent when the array does not hold it as a number or text).
struct FlvMetadata {
  std::optional<double> duration;  // seconds
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> frameRate;
  std::optional<double> videoDataRate;  // kbit/s
  std::optional<double> audioDataRate;  // kbit/s
  std::optional<double> audioSampleRate;
  std::optional<double> audioSampleSize;
  std::optional<bool> stereo;
  std::optional<double> videoCodecId;
  std::optional<double> audioCodecId;
  // Tag properties (101 to 112) in the order of the keys; a later key for
  // the same property does not replace an earlier one.
  FlvTag tags[kFlvTagKeyCount];
  size_t tagCount = 0;
};

struct FlvAudio {
  bool seen = false;
  uint32_t soundFormat = 0;
  uint32_t sampleRate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  // AAC: the sequence header's AudioSpecificConfig.
  bool hasConfig = false;
  codecs::AudioSpecificConfig config;
  // MP3: the first frame header that is not a Xing or Info tag frame (0
  // when none was found), the tags looked into, and whether the next tag's
  // frame was compared with it and found at another bit rate.
  uint32_t mp3Header = 0;
  int mp3TagsLooked = 0;
  bool mp3Compared = false;
  bool mp3VariableRate = false;
};

struct FlvVideo {
  bool seen = false;
  uint32_t codecId = 0;
  // AVC: the sequence header's decoder configuration and its first SPS.
  bool hasConfig = false;
  uint8_t profileIdc = 0;
  uint8_t profileCompatibility = 0;
  uint8_t levelIdc = 0;
  bool hasSps = false;
  codecs::H264Sps sps;
  // Sorenson H.263: the picture size of the first picture header.
  uint32_t width = 0;
  uint32_t height = 0;
};

// Reads the members of the "onMetaData" array through a walk begun on it:
// of each name, the first member counts. The texts stay in the walked
// bytes, which must outlive the metadata.
void ReadFlvMetadata(Amf0Reader* array, FlvMetadata* metadata);
// Whether the metadata walk looks for members of that name.
bool IsFlvMetadataKey(std::string_view name);
// A metadata text is a short tag; a longer one is cut to this many bytes.
constexpr size_t kFlvMaxTagText = 64 * 1024;

// Gives the whole bytes of a metadata text that the walked bytes hold only
// the start of (read into *room), or the text itself (the same view).
class FlvTextLoader {
 public:
  virtual std::string_view Load(std::string_view text, std::unique_ptr<uint8_t[]>* room) = 0;

 protected:
  ~FlvTextLoader() = default;
};

// How many bytes of an audio or video tag body of size bytes the decoders
// below look at, from its first byte: every byte of the formats whose
// headers or configurations follow, else the first byte or the few bytes of
// a picture header.
uint32_t FlvAudioTagHead(uint8_t first, uint32_t size);
uint32_t FlvVideoTagHead(uint8_t first, uint32_t size);

// Decodes an audio tag body of size bytes (its first part at least). A tag
// of a stream already seen only adds an AAC sequence header it still lacks.
void DecodeFlvAudioTag(const uint8_t* body, size_t size, FlvAudio* audio);
// The same for a video tag, which adds the AVC sequence header.
void DecodeFlvVideoTag(const uint8_t* body, size_t size, FlvVideo* video);

// True when nothing more is wanted from later tags of that kind.
bool FlvAudioComplete(const FlvAudio& audio);
bool FlvVideoComplete(const FlvVideo& video);

// Stores everything: the presence flags are the header's flags or'ed with
// the tags seen; durationMs is stored when present.
void StoreFlv(PropertyStore* store, bool hasAudio, bool hasVideo, const FlvMetadata& metadata,
              const FlvAudio& audio, const FlvVideo& video, std::optional<uint32_t> durationMs);
// Stores again, whole, each text of the metadata whose walked bytes held
// only its start: loader gives its bytes.
void StoreWholeFlvTexts(PropertyStore* store, const FlvMetadata& metadata, FlvTextLoader* loader);

}  // namespace klarvo

#endif
