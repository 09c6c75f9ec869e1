// What a Matroska file reports: the container, the chosen video and audio
// tracks, the stream counts and the file-level tags.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/numeric.h"
#include "model/wave_format.h"
#include "parsers/matroska/matroska_codecs.h"
#include "parsers/matroska/matroska_ids.h"
#include "parsers/matroska/matroska_parser.h"
#include "platform/text.h"

namespace klarvo {
namespace {

using namespace matroska;

constexpr double kNanosecondsPerMs = 1e6;
constexpr double kNanosecondsPerSecond = 1e9;

// Texts up to this many bytes that are plain ASCII, as most tags and
// application names are, are widened on the stack.
constexpr size_t kShortText = 256;
// The top bit of each byte of a word: all clear for eight ASCII bytes.
constexpr uint64_t kTopBits = 0x8080808080808080;

// Stores a UTF-8 text (which holds no NUL), unless it is empty.
void StoreText(PropertyStore* store, PropertyId id, std::string_view text) {
  if (text.empty()) return;
  if (text.size() <= kShortText) {
    char16_t wide[kShortText];
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    // Eight bytes at a time while none has its top bit set, then the rest.
    for (; text.size() - i >= 8; i += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & kTopBits) != 0) break;
      const uint8_t* in = bytes + i;
      char16_t* out = wide + i;
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = in[3];
      out[4] = in[4];
      out[5] = in[5];
      out[6] = in[6];
      out[7] = in[7];
    }
    while (i < text.size() && bytes[i] < 0x80) {
      wide[i] = bytes[i];
      ++i;
    }
    if (i == text.size()) {
      store->SetString(id, wide, text.size());
      return;
    }
  }
  store->SetString(
      id, platform::Utf8ToUtf16(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Width over height of the picture as shown: the display size when the
// track states one in pixels, inches, centimetres or as a ratio, else the
// pixel size less its cropping.
std::optional<double> DisplayAspect(const VideoSettings& video) {
  constexpr uint64_t kDisplayUnitUnknown = 4;
  if (video.displayWidth != 0 && video.displayHeight != 0 &&
      video.displayUnit != kDisplayUnitUnknown) {
    return static_cast<double>(video.displayWidth) / static_cast<double>(video.displayHeight);
  }
  if (video.cropLeft > video.pixelWidth || video.cropRight > video.pixelWidth - video.cropLeft ||
      video.cropTop > video.pixelHeight || video.cropBottom > video.pixelHeight - video.cropTop) {
    return std::nullopt;
  }
  uint64_t width = video.pixelWidth - video.cropLeft - video.cropRight;
  uint64_t height = video.pixelHeight - video.cropTop - video.cropBottom;
  if (width == 0 || height == 0) return std::nullopt;
  return static_cast<double>(width) / static_cast<double>(height);
}

// Writes the last count decimal digits of value (0 or more) at out.
void PutDigits(int64_t value, int count, char16_t* out) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
}

// DateUTC (nanoseconds from 2001-01-01T00:00:00 UTC) as an ISO 8601 text.
std::u16string DateText(int64_t nanoseconds) {
  constexpr int64_t kSecondsPerDay = 86400;
  constexpr int64_t kDaysFrom1970To2001 = 11323;
  int64_t seconds = nanoseconds / 1000000000;
  if (nanoseconds % 1000000000 < 0) --seconds;
  int64_t days = seconds / kSecondsPerDay;
  int64_t secondOfDay = seconds % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  // The civil date of a day count from 1970-01-01, in 400-year eras of
  // 146097 days counted from 0000-03-01.
  int64_t z = days + kDaysFrom1970To2001 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Nanoseconds from 2001 span the years 1708 to 2293: four digits each.
  char16_t text[] = u"0000-00-00T00:00:00Z";
  PutDigits(year, 4, text);
  PutDigits(month, 2, text + 5);
  PutDigits(day, 2, text + 8);
  PutDigits(secondOfDay / 3600, 2, text + 11);
  PutDigits(secondOfDay / 60 % 60, 2, text + 14);
  PutDigits(secondOfDay % 60, 2, text + 17);
  return std::u16string(text, sizeof text / sizeof text[0] - 1);
}

// The value of a tag name, from the item's own level first; empty when
// neither level has one.
const KeptText& TagValue(const FileTags& tags, TagField field) {
  const KeptText& item = tags.item[field];
  return !item.empty() ? item : tags.collection[field];
}

void StoreVideo(PropertyStore* store, const Track& track, std::optional<uint32_t> durationMs) {
  VideoCodec codec = DescribeVideo(track);
  store->SetInt32(prop::kHasVideo, 1);
  if (!codec.name.empty()) {
    store->SetString(prop::kVideoCodecName, codec.name.data(), codec.name.size());
  }
  if (!codec.id.empty()) store->SetString(prop::kVideoCodecId, codec.id.data(), codec.id.size());
  uint64_t width = track.video.pixelWidth != 0 ? track.video.pixelWidth : codec.width;
  uint64_t height = track.video.pixelHeight != 0 ? track.video.pixelHeight : codec.height;
  if (width != 0 && width <= UINT16_MAX && height != 0 && height <= UINT16_MAX) {
    store->SetUInt16(prop::kPictureWidth, static_cast<uint16_t>(width));
    store->SetUInt16(prop::kPictureHeight, static_cast<uint16_t>(height));
  }
  if (codec.bitsPerPixel) store->SetUInt16(prop::kBitsPerPixel, *codec.bitsPerPixel);
  VideoSettings shown = track.video;
  shown.pixelWidth = width;
  shown.pixelHeight = height;
  if (auto aspect = DisplayAspect(shown)) store->SetDouble(prop::kAspectRatio, *aspect);
  if (track.defaultDuration != 0) {
    store->SetDouble(prop::kFrameRate,
                     kNanosecondsPerSecond / static_cast<double>(track.defaultDuration));
  }
  if (codec.visualProfile) store->SetUInt32(prop::kMpeg4VisualProfile, *codec.visualProfile);
  if (durationMs) store->SetUInt32(prop::kVideoDuration, *durationMs);
}

void StoreAudio(PropertyStore* store, const Track& track, std::optional<uint32_t> durationMs) {
  AudioCodec codec = DescribeAudio(track);
  store->SetInt32(prop::kHasAudio, 1);
  if (!codec.name.empty()) {
    store->SetString(prop::kAudioCodecName, codec.name.data(), codec.name.size());
  }
  if (!codec.id.empty()) store->SetString(prop::kAudioCodecId, codec.id.data(), codec.id.size());
  WaveFormat format;
  if (codec.waveFormat) {
    format = *codec.waveFormat;
  } else {
    // The Audio element's values, which every writer states; the codec's
    // own header fills what a track leaves out.
    const AudioSettings& audio = track.audio;
    double rate = audio.outputSamplingFrequency.value_or(audio.samplingFrequency);
    format.samplesPerSec = DoubleToUInt32(rate + 0.5);
    if (!track.hasAudio && codec.sampleRate != 0) format.samplesPerSec = codec.sampleRate;
    if (!audio.outputSamplingFrequency && codec.outputSampleRate != 0) {
      format.samplesPerSec = codec.outputSampleRate;
    }
    uint64_t channels = audio.channels;
    if (!audio.channelsStated && codec.channels != 0) channels = codec.channels;
    format.channels = static_cast<uint16_t>(channels <= UINT16_MAX ? channels : 0);
    format.bitsPerSample = static_cast<uint16_t>(audio.bitDepth <= UINT16_MAX ? audio.bitDepth : 0);
    if (codec.pcm) {
      uint32_t sampleBytes = (static_cast<uint32_t>(format.bitsPerSample) + 7) / 8;
      uint32_t blockAlign = sampleBytes * format.channels;
      if (blockAlign <= UINT16_MAX) {
        format.blockAlign = static_cast<uint16_t>(blockAlign);
        format.avgBytesPerSec =
            static_cast<uint32_t>(static_cast<uint64_t>(format.samplesPerSec) * format.blockAlign);
      }
    }
  }
  SetAudioFormat(store, format);
  if (durationMs) store->SetUInt32(prop::kAudioDuration, *durationMs);
}

}  // namespace

void MatroskaParser::StoreProperties() {
  store_->SetUInt32(prop::kContainerType, KVO_CONTAINER_MATROSKA);
  store_->SetUInt32(prop::kContainerSubtype, subtype_);

  std::optional<uint32_t> durationMs;
  if (info_.duration) {
    double ms = *info_.duration * static_cast<double>(info_.timestampScale) / kNanosecondsPerMs;
    if (ms <= static_cast<double>(UINT32_MAX)) durationMs = DoubleToUInt32(ms);
  }
  if (durationMs) store_->SetUInt32(prop::kDuration, *durationMs);

  if (tracks_.video) {
    StoreVideo(store_, *tracks_.video, durationMs);
  } else {
    store_->SetInt32(prop::kHasVideo, 0);
  }
  if (tracks_.audio) {
    StoreAudio(store_, *tracks_.audio, durationMs);
  } else {
    store_->SetInt32(prop::kHasAudio, 0);
  }
  store_->SetUInt32(prop::kVideoStreamCount, tracks_.videoCount);
  store_->SetUInt32(prop::kAudioStreamCount, tracks_.audioCount);
  store_->SetUInt32(prop::kSubtitleStreamCount, tracks_.subtitleCount);
  store_->SetInt32(prop::kSeekable, have_cues_ ? 1 : 0);

  // Tags. Where the file tags its item (a song, a track) apart from the
  // collection it belongs to, the collection's title and artist are the
  // album's; otherwise the one level describes the file itself.
  const FileTags& tags = tags_;
  // A text read as a stream may still lie in the file: it is read when it
  // is stored, one at a time.
  std::unique_ptr<uint8_t[]> room;
  auto store = [&](PropertyId id, const KeptText& text) {
    if (!text.inFile) {
      StoreText(store_, id, text.view());
    } else {
      StoreText(store_, id, LoadKeptFromFile(text, &room));
      room.reset();
    }
  };
  const KeptText& title = tags.hasItemLevel ? tags.item[kTagTitle] : TagValue(tags, kTagTitle);
  const KeptText& artist = tags.hasItemLevel ? tags.item[kTagArtist] : TagValue(tags, kTagArtist);
  const KeptText* album = &TagValue(tags, kTagAlbum);
  const KeptText* albumArtist = &TagValue(tags, kTagAlbumArtist);
  if (tags.hasItemLevel) {
    if (album->empty()) album = &tags.collection[kTagTitle];
    if (albumArtist->empty()) albumArtist = &tags.collection[kTagArtist];
  }
  store(prop::kTitle, !title.empty() ? title : info_.title);
  store(prop::kAuthor, artist);
  store(prop::kAlbum, *album);
  store(prop::kGenre, TagValue(tags, kTagGenre));
  store(prop::kAlbumArtist, *albumArtist);
  store(prop::kComposer, TagValue(tags, kTagComposer));
  store(prop::kCopyright, TagValue(tags, kTagCopyright));
  store(prop::kComment, TagValue(tags, kTagComment));
  store(prop::kDisc, TagValue(tags, kTagDisc));

  // The track number, with the count of the collection's parts when the
  // number does not carry it already.
  std::unique_ptr<uint8_t[]> totalRoom;
  std::string_view part = LoadKept(TagValue(tags, kTagPartNumber), &room);
  std::string_view total =
      LoadKept(tags.hasItemLevel ? tags.collection[kTagTotalParts] : TagValue(tags, kTagTotalParts),
               &totalRoom);
  if (!part.empty() && !total.empty() && part.find('/') == std::string_view::npos) {
    std::string both;
    both.reserve(part.size() + 1 + total.size());
    both.append(part).append(1, '/').append(total);
    StoreText(store_, prop::kTrack, both);
  } else {
    StoreText(store_, prop::kTrack, part);
  }
  room.reset();
  totalRoom.reset();

  const KeptText* date = nullptr;
  for (TagField field : {kTagDateReleased, kTagDateRecorded, kTagDate}) {
    date = &TagValue(tags, field);
    if (!date->empty()) break;
  }
  if (!date->empty()) {
    store(prop::kDate, *date);
  } else if (info_.dateUtc) {
    store_->SetString(prop::kDate, DateText(*info_.dateUtc));
  }

  // The application that wrote the file names itself in the Info; an
  // ENCODER tag may have been copied over from the file it was made from.
  const KeptText& encoder = TagValue(tags, kTagEncoder);
  if (!info_.writingApp.empty()) {
    store(prop::kEncoder, info_.writingApp);
  } else if (!encoder.empty()) {
    store(prop::kEncoder, encoder);
  } else {
    store(prop::kEncoder, info_.muxingApp);
  }
  if (have_cover_) store_->SetInt32(prop::kHasCoverArt, 1);
}

}  // namespace klarvo
