// The typed records the ASF parser gathers from the header: one per stream
// number, and one per entry of the Codec List object.
#ifndef KLARVO_PARSERS_ASF_ASF_STREAM_H
#define KLARVO_PARSERS_ASF_ASF_STREAM_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/wave_format.h"

namespace klarvo::asf {

enum class StreamKind { kAudio = 0, kVideo = 1, kOther = 2 };

// Longest codec name a stream record keeps, in UTF-16 units.
constexpr size_t kMaxStreamCodecName = 127;
// Longest name a codec-list entry keeps, in UTF-16 units.
constexpr size_t kMaxCodecEntryName = 128;

// A stream, completed by whichever header objects name its number. Only a
// Stream Properties object makes it audio or video: a record that the
// Extended Stream Properties or Stream Bitrate Properties object creates
// starts as "other", so a command or script stream can never pass for audio.
struct AsfStream {
  uint32_t number = 0;
  StreamKind kind = StreamKind::kOther;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t bitRate = 0;       // bits per second
  bool bitRateGiven = false;  // a bit-rate object named this stream
  double frameRate = 0.0;     // frames per second
  uint64_t durationMs = 0;
  std::optional<WaveFormat> format;
  uint32_t codecId = 0;  // video: the compression code as stored; audio: the format tag
  // Names from the parser's constant tables, or kept in its codec-list
  // names, which outlive every record.
  std::u16string_view videoCodecName = u"";
  std::u16string_view audioCodecName = u"";
};

// An entry of the Codec List object. Its name is name_length units of the
// parser's codec-list names from name_start on.
struct AsfCodecEntry {
  uint16_t type = 0;  // 1 video codec, 2 audio codec; other values never match
  uint32_t info = 0;  // the format tag or the compression code when 2 or 4 bytes long
  size_t name_start = 0;
  size_t name_length = 0;
};

constexpr uint16_t kCodecTypeVideo = 1;
constexpr uint16_t kCodecTypeAudio = 2;

}  // namespace klarvo::asf

#endif
