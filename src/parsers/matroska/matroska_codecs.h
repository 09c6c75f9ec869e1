// Codec names and identifiers of Matroska tracks, from the CodecID and the
// CodecPrivate data: the decoder configuration records (avcC, hvcC, av1C),
// the AAC AudioSpecificConfig, the Opus and Vorbis headers, and the Windows
// BITMAPINFOHEADER and WAVEFORMATEX structures of V_MS/VFW/FOURCC and
// A_MS/ACM tracks.
#ifndef KLARVO_PARSERS_MATROSKA_MATROSKA_CODECS_H
#define KLARVO_PARSERS_MATROSKA_MATROSKA_CODECS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/wave_format.h"
#include "parsers/matroska/matroska_values.h"

namespace klarvo::matroska {

// A codec name or identifier, held in place: they are a few dozen
// characters at most (a CodecID is read up to kMaxCodecIdBytes), and a
// longer text is cut to the capacity.
class CodecText {
 public:
  static constexpr size_t kCapacity = 80;

  CodecText& operator=(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    Assign(text, length);
    return *this;
  }
  CodecText& operator=(const std::u16string& text) {
    Assign(text.data(), text.size());
    return *this;
  }
  void Assign(const char16_t* text, size_t length) {
    length_ = length < kCapacity ? length : kCapacity;
    for (size_t i = 0; i < length_; ++i) text_[i] = text[i];
  }
  // Bytes of ASCII (or Latin-1) text, one unit each.
  void Widen(std::string_view text) {
    length_ = text.size() < kCapacity ? text.size() : kCapacity;
    for (size_t i = 0; i < length_; ++i) text_[i] = static_cast<uint8_t>(text[i]);
  }
  const char16_t* data() const { return text_; }
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

 private:
  char16_t text_[kCapacity];
  size_t length_ = 0;
};

struct VideoCodec {
  CodecText name;  // display name (property 12)
  CodecText id;    // machine identifier (property 201)
  // From a BITMAPINFOHEADER: the picture and its bits per pixel.
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<uint16_t> bitsPerPixel;
  // MPEG-4 Visual profile and level indication of the visual object
  // sequence header in the codec private data.
  std::optional<uint32_t> visualProfile;
};

struct AudioCodec {
  CodecText name;  // display name (property 13)
  CodecText id;    // machine identifier (property 202)
  // The WAVEFORMATEX of an A_MS/ACM track, as stored.
  std::optional<WaveFormat> waveFormat;
  // Uncompressed samples: the block alignment and data rate follow from
  // the sample size.
  bool pcm = false;
  // From the codec's own header, for tracks whose Audio element lacks them.
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  // The rate SBR doubles the core's to, for tracks that state no
  // OutputSamplingFrequency.
  uint32_t outputSampleRate = 0;
};

VideoCodec DescribeVideo(const Track& track);
AudioCodec DescribeAudio(const Track& track);

}  // namespace klarvo::matroska

#endif
