#include "parsers/flv/flv_streams.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "io/byte_reader.h"
#include "model/fourcc.h"
#include "model/numeric.h"
#include "model/wave_format.h"
#include "parsers/codecs/avc_config.h"
#include "parsers/codecs/bit_reader.h"
#include "parsers/codecs/codec_ids.h"
#include "parsers/mpeg_audio/mpeg_audio_frame.h"
#include "platform/text.h"

namespace klarvo {
namespace {

constexpr size_t kMaxTagTextSize = kFlvMaxTagText;

struct NumberKey {
  std::string_view name;
  std::optional<double> FlvMetadata::*field;
};

// The figures of "onMetaData" that are read.
constexpr NumberKey kNumberKeys[] = {
    {"duration", &FlvMetadata::duration},
    {"width", &FlvMetadata::width},
    {"height", &FlvMetadata::height},
    {"framerate", &FlvMetadata::frameRate},
    {"videodatarate", &FlvMetadata::videoDataRate},
    {"audiodatarate", &FlvMetadata::audioDataRate},
    {"audiosamplerate", &FlvMetadata::audioSampleRate},
    {"audiosamplesize", &FlvMetadata::audioSampleSize},
    {"videocodecid", &FlvMetadata::videoCodecId},
    {"audiocodecid", &FlvMetadata::audioCodecId},
};

struct TagKey {
  std::string_view name;
  PropertyId property;
};

// Metadata keys that carry tags, in order of preference where several name
// one property (the encoder before the muxer that wrote the metadata).
constexpr TagKey kTagKeys[] = {
    {"title", prop::kTitle},
    {"artist", prop::kAuthor},
    {"author", prop::kAuthor},
    {"genre", prop::kGenre},
    {"album", prop::kAlbum},
    {"track", prop::kTrack},
    {"tracknumber", prop::kTrack},
    {"disc", prop::kDisc},
    {"date", prop::kDate},
    {"creationdate", prop::kDate},
    {"comment", prop::kComment},
    {"description", prop::kComment},
    {"album_artist", prop::kAlbumArtist},
    {"composer", prop::kComposer},
    {"copyright", prop::kCopyright},
    {"encoder", prop::kEncoder},
    {"metadatacreator", prop::kEncoder},
};

constexpr size_t kNumberKeyCount = sizeof kNumberKeys / sizeof kNumberKeys[0];
static_assert(sizeof kTagKeys / sizeof kTagKeys[0] == kFlvTagKeyCount,
              "FlvMetadata has room for a tag of every key");
constexpr std::string_view kStereoKey = "stereo";

// Every name the metadata is searched for: the figures, "stereo", the tags.
constexpr size_t kStereoIndex = kNumberKeyCount;
constexpr size_t kFirstTagIndex = kStereoIndex + 1;
constexpr size_t kKeyCount = kFirstTagIndex + kFlvTagKeyCount;

struct KeyNames {
  std::string_view of[kKeyCount];
};

constexpr KeyNames MakeKeyNames() {
  KeyNames names = {};
  for (size_t i = 0; i < kNumberKeyCount; ++i) names.of[i] = kNumberKeys[i].name;
  names.of[kStereoIndex] = kStereoKey;
  for (size_t i = 0; i < kFlvTagKeyCount; ++i) names.of[kFirstTagIndex + i] = kTagKeys[i].name;
  return names;
}

constexpr KeyNames kKeyNames = MakeKeyNames();

// The keys by the length of their names: a member's name is compared with
// the few keys of its length whose first letter it shares.
constexpr size_t kMaxKeyLength = 15;
constexpr size_t kMaxKeysOfALength = 8;
struct KeysByLength {
  uint8_t count[kMaxKeyLength + 1];
  uint8_t index[kMaxKeyLength + 1][kMaxKeysOfALength];
};

constexpr KeysByLength MakeKeysByLength() {
  KeysByLength keys = {};
  for (size_t i = 0; i < kKeyCount; ++i) {
    const size_t length = kKeyNames.of[i].size();
    keys.index[length][keys.count[length]++] = static_cast<uint8_t>(i);
  }
  return keys;
}

constexpr KeysByLength kKeysByLength = MakeKeysByLength();

constexpr bool KeysFit() {
  for (size_t i = 0; i < kKeyCount; ++i) {
    if (kKeyNames.of[i].empty() || kKeyNames.of[i].size() > kMaxKeyLength) return false;
  }
  for (uint8_t count : kKeysByLength.count) {
    if (count > kMaxKeysOfALength) return false;
  }
  return true;
}
static_assert(KeysFit(), "every key name fits the table by length");

// The index of the key named name, or kKeyCount.
size_t FindKey(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyLength) return kKeyCount;
  const size_t length = name.size();
  for (size_t k = 0; k < kKeysByLength.count[length]; ++k) {
    const size_t i = kKeysByLength.index[length][k];
    if (kKeyNames.of[i][0] == name[0] && kKeyNames.of[i] == name) return i;
  }
  return kKeyCount;
}

// Sound rate field (two bits): 5.5, 11, 22 and 44 kHz.
constexpr uint32_t kSoundRates[4] = {5512, 11025, 22050, 44100};

struct SoundFormatRow {
  uint32_t format;
  const char16_t* name;  // null: the name comes from the stream (AAC)
  const char16_t* id;
  uint32_t fixedRate;  // 0: the sound rate field gives it
  bool mono;           // a mono format whatever the sound type field says
  bool pcm;            // the sound size field gives the sample size
};

// Sound formats (the high four bits of an audio tag's first byte).
constexpr SoundFormatRow kSoundFormats[] = {
    {0, u"PCM", u"pcm", 0, false, true},  // in the writer's byte order
    {1, u"ADPCM", u"adpcm", 0, false, false},
    {2, u"MP3", u"mp3", 0, false, false},
    {3, u"PCM", u"pcm", 0, false, true},  // little-endian
    {4, u"Nellymoser", u"nellymoser", 16000, true, false},
    {5, u"Nellymoser", u"nellymoser", 8000, true, false},
    {6, u"Nellymoser", u"nellymoser", 0, false, false},
    {7, u"aLaw", u"alaw", 0, false, true},
    {8, u"uLaw", u"ulaw", 0, false, true},
    {10, nullptr, u"mp4a", 0, false, false},
    {11, u"Speex", u"speex", 16000, true, false},
    {14, u"MP3", u"mp3", 8000, false, false},
};

struct VideoCodecRow {
  uint32_t codecId;
  const char16_t* name;
  const char16_t* id;
};

// Video codec ids (the low four bits of a video tag's first byte).
constexpr VideoCodecRow kVideoCodecs[] = {
    {2, u"Sorenson H.263", u"flv1"}, {3, u"Screen video", u"flashsv"},    {4, u"VP6", u"vp6f"},
    {5, u"VP6 with alpha", u"vp6a"}, {6, u"Screen video 2", u"flashsv2"}, {7, u"H.264", u"avc1"},
};

// The codec identifiers of AVC and AAC take the ISO media forms: the sample
// entry code of AVC, and the object type indication of MPEG-4 audio.
constexpr uint32_t kSampleEntryAvc = Fourcc("avc1");
constexpr uint32_t kObjectTypeMpeg4Audio = 0x40;

// MP3 tags looked into for a frame header.
constexpr int kMp3TagsLooked = 2;

// An AAC audio tag and an AVC video tag carry a packet type after the first
// byte: 0 is the sequence header. The AVC one has three bytes of
// composition time before the decoder configuration record.
constexpr uint8_t kSequenceHeader = 0;
constexpr size_t kAacConfigOffset = 2;
constexpr size_t kAvcConfigOffset = 5;

// The Sorenson H.263 picture header: a 17-bit start code, a 5-bit version,
// an 8-bit temporal reference, a 3-bit picture size code.
constexpr uint32_t kH263StartCode = 1;
constexpr uint32_t kH263CustomSize8 = 0;
constexpr uint32_t kH263CustomSize16 = 1;
struct PictureSize {
  uint32_t width;
  uint32_t height;
};
// Sizes of codes 2 to 6; code 7 is reserved.
constexpr PictureSize kH263Sizes[] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};

// The header of the first MPEG audio frame at the start of data that is not
// an encoder's Xing or Info tag frame (whose bit rate is not the stream's);
// 0 when there is none.
uint32_t FirstMp3FrameHeader(const uint8_t* data, size_t size) {
  size_t offset = 0;
  for (int frames = 0; frames < 2; ++frames) {
    if (FindSync(data + offset, size - offset, nullptr) != 0) return 0;
    const uint32_t header = LoadU32BE(data + offset);
    const bool mono = MpegChannelMode(header) == kMpegChannelModeMono;
    const size_t sideInformation =
        MpegVersionId(header) == kMpegVersion1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const size_t tag = offset + kMpegAudioHeaderSize + sideInformation;
    const bool tagFrame =
        MpegLayer(header) == kMpegLayer3 && tag <= size && size - tag >= 4 &&
        (std::memcmp(data + tag, "Xing", 4) == 0 || std::memcmp(data + tag, "Info", 4) == 0);
    if (!tagFrame) return header;
    const uint32_t length = FrameLength(header);
    if (length == 0 || length >= size - offset) return 0;
    offset += length;
  }
  return 0;
}

const SoundFormatRow* FindSoundFormat(uint32_t format) {
  for (const SoundFormatRow& row : kSoundFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

const VideoCodecRow* FindVideoCodec(uint32_t codecId) {
  for (const VideoCodecRow& row : kVideoCodecs) {
    if (row.codecId == codecId) return &row;
  }
  return nullptr;
}

// A code the tables do not know, as stored ("0x0F"), written into text;
// the view of it.
std::u16string_view RawCode(uint32_t code, char16_t (&text)[4]) {
  constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  text[0] = u'0';
  text[1] = u'x';
  text[2] = kHexDigits[(code >> 4) & 0xF];
  text[3] = kHexDigits[code & 0xF];
  return std::u16string_view(text, 4);
}

// A positive finite number that fits the property; nullopt otherwise.
std::optional<uint32_t> PositiveUInt32(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value) || *value <= 0 || *value >= 4294967296.0) {
    return std::nullopt;
  }
  return DoubleToUInt32(*value);
}

// A metadata data rate, in kilobits per second, as bits per second.
std::optional<uint32_t> DataRateBits(const std::optional<double>& kbps) {
  if (!kbps) return std::nullopt;
  return PositiveUInt32(*kbps * 1000);
}

// A codec id number of the metadata (0 included, a fraction cut off);
// nullopt when absent or outside 0 to 255.
std::optional<uint32_t> MetadataCodecId(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value) || *value < 0 || *value > 255) return std::nullopt;
  return DoubleToUInt32(*value);
}

// A number that stands for a tag text: a track number or a year.
bool IsTagNumber(const Amf0Item& value) {
  return value.type == Amf0Type::kNumber && std::isfinite(value.number) && value.number >= 0 &&
         value.number < 4294967296.0 && std::floor(value.number) == value.number;
}

// The bytes of a text value read as the tag: cut to kMaxTagTextSize.
std::string_view TagBytes(const Amf0Item& value) { return value.text.substr(0, kMaxTagTextSize); }

// Whether the value gives a tag: a text that is not empty once converted
// (the conversion ends at a NUL byte, and any other byte gives a
// character), or a tag number.
bool GivesTagText(const Amf0Item& value) {
  if (value.IsText()) {
    std::string_view bytes = TagBytes(value);
    return !bytes.empty() && bytes[0] != '\0';
  }
  return IsTagNumber(value);
}

// ASCII texts up to this many bytes, as most tags are, are widened on the
// stack.
constexpr size_t kShortText = 256;

// Stores the text of a value that gives a tag.
void StoreTagText(PropertyStore* store, PropertyId id, const Amf0Item& value) {
  char16_t text[kShortText];
  if (!value.IsText()) {
    // The decimal digits of the number.
    uint32_t number = DoubleToUInt32(value.number);
    size_t length = 0;
    char16_t reversed[10];
    do {
      reversed[length++] = static_cast<char16_t>(u'0' + number % 10);
      number /= 10;
    } while (number != 0);
    for (size_t i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
    store->SetString(id, text, length);
    return;
  }
  std::string_view bytes = TagBytes(value);
  if (bytes.size() <= kShortText) {
    size_t i = 0;
    while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) < 0x80 && bytes[i] != '\0') {
      text[i] = static_cast<char16_t>(bytes[i]);
      ++i;
    }
    // Plain ASCII up to the end or a NUL, where the text ends.
    if (i == bytes.size() || bytes[i] == '\0') {
      store->SetString(id, text, i);
      return;
    }
  }
  store->SetString(
      id, platform::Utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void ReadH263PictureSize(const uint8_t* data, size_t size, FlvVideo* video) {
  codecs::BitReader bits(data, size);
  if (bits.ReadBits(17) != kH263StartCode) return;
  bits.Skip(5 + 8);  // version, temporal reference
  uint32_t code = bits.ReadBits(3);
  PictureSize picture = {0, 0};
  if (code == kH263CustomSize8) {
    picture.width = bits.ReadBits(8);
    picture.height = bits.ReadBits(8);
  } else if (code == kH263CustomSize16) {
    picture.width = bits.ReadBits(16);
    picture.height = bits.ReadBits(16);
  } else if (code - 2 < sizeof kH263Sizes / sizeof kH263Sizes[0]) {
    picture = kH263Sizes[code - 2];
  }
  if (bits.Overrun()) return;
  video->width = picture.width;
  video->height = picture.height;
}

void StoreVideo(PropertyStore* store, const FlvMetadata& metadata, const FlvVideo& video) {
  std::optional<uint32_t> codecId;
  if (video.seen) {
    codecId = video.codecId;
  } else {
    codecId = MetadataCodecId(metadata.videoCodecId);
  }
  if (codecId) {
    const VideoCodecRow* row = FindVideoCodec(*codecId);
    char16_t raw[4];
    std::u16string_view name = row != nullptr ? row->name : RawCode(*codecId, raw);
    std::u16string_view id = row != nullptr ? row->id : name;
    codecs::CodecId avc;
    if (*codecId == kFlvVideoAvc && video.hasConfig) {
      if (const char16_t* profile = codecs::H264ProfileName(video.profileIdc)) name = profile;
      if (codecs::AvcCodecId(kSampleEntryAvc, video.profileIdc, video.profileCompatibility,
                             video.levelIdc, &avc)) {
        id = std::u16string_view(avc.text, avc.length);
      }
    }
    store->SetString(prop::kVideoCodecName, name.data(), name.size());
    store->SetString(prop::kVideoCodecId, id.data(), id.size());
  }

  uint32_t width = 0;
  uint32_t height = 0;
  if (video.hasSps && video.sps.width != 0 && video.sps.height != 0) {
    width = video.sps.width;
    height = video.sps.height;
  } else if (video.width != 0 && video.height != 0) {
    width = video.width;
    height = video.height;
  } else {
    width = PositiveUInt32(metadata.width).value_or(0);
    height = PositiveUInt32(metadata.height).value_or(0);
  }
  if (width != 0 && height != 0 && width <= UINT16_MAX && height <= UINT16_MAX) {
    store->SetUInt16(prop::kPictureWidth, static_cast<uint16_t>(width));
    store->SetUInt16(prop::kPictureHeight, static_cast<uint16_t>(height));
  }

  if (metadata.frameRate && std::isfinite(*metadata.frameRate) && *metadata.frameRate > 0) {
    store->SetDouble(prop::kFrameRate, *metadata.frameRate);
  } else if (video.hasSps && video.sps.frameRate > 0) {
    store->SetDouble(prop::kFrameRate, video.sps.frameRate);
  }
  // The data rates are kilobits per second.
  if (auto bitrate = DataRateBits(metadata.videoDataRate)) {
    store->SetUInt32(prop::kVideoBitrate, *bitrate);
  }
}

void StoreAudio(PropertyStore* store, const FlvMetadata& metadata, const FlvAudio& audio) {
  uint32_t format = audio.soundFormat;
  uint32_t rate = audio.sampleRate;
  uint16_t channels = audio.channels;
  uint16_t bits = audio.bits;
  if (!audio.seen) {
    // Only the metadata tells of a stream whose tags the walk did not meet.
    std::optional<uint32_t> stored = MetadataCodecId(metadata.audioCodecId);
    if (!stored) return;
    format = *stored;
    rate = PositiveUInt32(metadata.audioSampleRate).value_or(0);
    channels = metadata.stereo ? (*metadata.stereo ? 2 : 1) : 0;
    bits = static_cast<uint16_t>(PositiveUInt32(metadata.audioSampleSize).value_or(0) & 0xFFFF);
  }
  const SoundFormatRow* row = FindSoundFormat(format);
  char16_t raw[4];
  std::u16string_view name =
      row != nullptr && row->name != nullptr ? row->name : RawCode(format, raw);
  std::u16string_view id = row != nullptr ? row->id : RawCode(format, raw);
  uint32_t bitrate = 0;
  codecs::CodecId aac;
  if (format == kFlvSoundAac) {
    name = u"AAC";
    if (audio.hasConfig) {
      const codecs::AudioSpecificConfig& config = audio.config;
      if (const char16_t* profile = codecs::AacProfileName(config)) name = profile;
      if (codecs::Mp4aCodecId(kObjectTypeMpeg4Audio, config.objectType, &aac)) {
        id = std::u16string_view(aac.text, aac.length);
      }
      rate = config.sbr && config.extensionSampleRate != 0 ? config.extensionSampleRate
                                                           : config.sampleRate;
      channels = static_cast<uint16_t>(config.ps && config.channels == 1 ? 2 : config.channels);
    }
  } else if (audio.mp3Header != 0) {
    rate = MpegAudioSampleRate(audio.mp3Header);
    channels = MpegAudioChannelCount(audio.mp3Header);
    if (!audio.mp3VariableRate) bitrate = MpegAudioKbps(audio.mp3Header) * 1000;
  }
  // PCM's rate follows from its format and a constant-rate MP3 frame
  // states its own; the metadata's figure, as the writer gives it, serves
  // the other codecs and MP3 at a variable rate.
  const bool pcm = row != nullptr && row->pcm;
  if (pcm) {
    bitrate = rate * channels * bits;
  } else if (bitrate == 0) {
    bitrate = DataRateBits(metadata.audioDataRate).value_or(0);
  }

  store->SetString(prop::kAudioCodecName, name.data(), name.size());
  store->SetString(prop::kAudioCodecId, id.data(), id.size());
  if (bitrate != 0) store->SetUInt32(prop::kAudioBitrate, bitrate);
  WaveFormat wave;
  wave.channels = channels;
  wave.samplesPerSec = rate;
  wave.avgBytesPerSec = bitrate / 8;
  // Compressed formats decode to 16-bit samples, as the other families
  // report them.
  wave.bitsPerSample = pcm ? bits : 16;
  wave.blockAlign = pcm ? static_cast<uint16_t>(channels * bits / 8) : 0;
  SetAudioFormat(store, wave);
}

}  // namespace

void ReadFlvMetadata(Amf0Reader* array, FlvMetadata* metadata) {
  // The first member of each name, as a search of the whole array finds it.
  Amf0Item first[kKeyCount];
  bool found[kKeyCount] = {};
  Amf0Member member;
  while (array->NextMember(&member)) {
    const size_t key = FindKey(member.name);
    if (key == kKeyCount || found[key]) continue;
    found[key] = true;
    first[key] = member.value;
  }
  for (size_t i = 0; i < kNumberKeyCount; ++i) {
    if (found[i] && first[i].type == Amf0Type::kNumber) {
      metadata->*kNumberKeys[i].field = first[i].number;
    }
  }
  if (found[kStereoIndex] && first[kStereoIndex].type == Amf0Type::kBoolean) {
    metadata->stereo = first[kStereoIndex].number != 0;
  }
  for (size_t i = 0; i < kFlvTagKeyCount; ++i) {
    const Amf0Item& value = first[kFirstTagIndex + i];
    if (!found[kFirstTagIndex + i] || !GivesTagText(value)) continue;
    bool taken = false;
    for (size_t t = 0; t < metadata->tagCount; ++t) {
      taken = taken || metadata->tags[t].property == kTagKeys[i].property;
    }
    if (!taken) metadata->tags[metadata->tagCount++] = {kTagKeys[i].property, value};
  }
}

uint32_t FlvAudioTagHead(uint8_t first, uint32_t size) {
  const uint32_t format = first >> 4;
  // MP3 frame headers and the AAC configuration lie past the first byte.
  if (format == kFlvSoundMp3 || format == kFlvSoundMp3At8kHz || format == kFlvSoundAac) {
    return size;
  }
  return size < 1 ? size : 1;
}

uint32_t FlvVideoTagHead(uint8_t first, uint32_t size) {
  const uint32_t codecId = first & 0x0F;
  if (codecId == kFlvVideoAvc) return size;
  // The Sorenson H.263 picture header takes at most 65 bits after the first
  // byte.
  constexpr uint32_t kH263Head = 1 + 9;
  if (codecId == kFlvVideoSorensonH263) return size < kH263Head ? size : kH263Head;
  return size < 1 ? size : 1;
}

void DecodeFlvAudioTag(const uint8_t* body, size_t size, FlvAudio* audio) {
  if (size < 1) return;
  const uint32_t format = body[0] >> 4;
  if (!audio->seen) {
    audio->seen = true;
    audio->soundFormat = format;
    audio->sampleRate = kSoundRates[(body[0] >> 2) & 3];
    audio->bits = (body[0] & 0x02) != 0 ? 16 : 8;
    audio->channels = (body[0] & 0x01) != 0 ? 2 : 1;
    if (const SoundFormatRow* row = FindSoundFormat(format)) {
      if (row->fixedRate != 0) audio->sampleRate = row->fixedRate;
      if (row->mono) audio->channels = 1;
    }
  }
  // The first two MP3 tags: the first frame header that is not a tag frame,
  // and whether the next tag's frame has another bit rate (a variable rate).
  if ((format == kFlvSoundMp3 || format == kFlvSoundMp3At8kHz) &&
      audio->mp3TagsLooked < kMp3TagsLooked) {
    ++audio->mp3TagsLooked;
    const uint32_t header = FirstMp3FrameHeader(body + 1, size - 1);
    if (audio->mp3Header == 0) {
      audio->mp3Header = header;
    } else if (header != 0) {
      audio->mp3Compared = true;
      audio->mp3VariableRate = MpegAudioKbps(header) != MpegAudioKbps(audio->mp3Header);
    }
  }
  if (format == kFlvSoundAac && audio->soundFormat == kFlvSoundAac && !audio->hasConfig &&
      size > kAacConfigOffset && body[1] == kSequenceHeader) {
    audio->hasConfig = codecs::ReadAudioSpecificConfig(body + kAacConfigOffset,
                                                       size - kAacConfigOffset, &audio->config);
  }
}

void DecodeFlvVideoTag(const uint8_t* body, size_t size, FlvVideo* video) {
  if (size < 1) return;
  const uint32_t codecId = body[0] & 0x0F;
  if (!video->seen) {
    video->seen = true;
    video->codecId = codecId;
    if (codecId == kFlvVideoSorensonH263) ReadH263PictureSize(body + 1, size - 1, video);
  }
  if (codecId == kFlvVideoAvc && video->codecId == kFlvVideoAvc && !video->hasConfig &&
      size > kAvcConfigOffset && body[1] == kSequenceHeader) {
    codecs::AvcConfig config;
    if (!codecs::ReadAvcConfig(body + kAvcConfigOffset, size - kAvcConfigOffset, &config)) return;
    video->hasConfig = true;
    video->profileIdc = config.profileIdc;
    video->profileCompatibility = config.profileCompatibility;
    video->levelIdc = config.levelIdc;
    if (config.sps != nullptr) {
      video->hasSps = codecs::ReadH264Sps(config.sps, config.spsSize, &video->sps);
    }
  }
}

bool FlvAudioComplete(const FlvAudio& audio) {
  if (!audio.seen) return false;
  if (audio.soundFormat == kFlvSoundAac) return audio.hasConfig;
  if (audio.soundFormat == kFlvSoundMp3 || audio.soundFormat == kFlvSoundMp3At8kHz) {
    return audio.mp3Compared || audio.mp3TagsLooked >= kMp3TagsLooked;
  }
  return true;
}

bool FlvVideoComplete(const FlvVideo& video) {
  return video.seen && (video.codecId != kFlvVideoAvc || video.hasConfig);
}

bool IsFlvMetadataKey(std::string_view name) {
  // Asked only of large script data: a plain search of the names serves.
  for (std::string_view key : kKeyNames.of) {
    if (key == name) return true;
  }
  return false;
}

void StoreFlv(PropertyStore* store, bool hasAudio, bool hasVideo, const FlvMetadata& metadata,
              const FlvAudio& audio, const FlvVideo& video, std::optional<uint32_t> durationMs) {
  store->SetUInt32(prop::kContainerType, KVO_CONTAINER_FLASH);
  store->SetUInt32(prop::kContainerSubtype, KVO_SUBTYPE_FLV);
  store->SetInt32(prop::kSeekable, 1);
  store->SetInt32(prop::kHasAudio, hasAudio ? 1 : 0);
  store->SetInt32(prop::kHasVideo, hasVideo ? 1 : 0);
  store->SetUInt32(prop::kVideoStreamCount, hasVideo ? 1 : 0);
  store->SetUInt32(prop::kAudioStreamCount, hasAudio ? 1 : 0);
  store->SetUInt32(prop::kSubtitleStreamCount, 0);
  if (hasVideo) StoreVideo(store, metadata, video);
  if (hasAudio) StoreAudio(store, metadata, audio);
  if (durationMs) store->SetUInt32(prop::kDuration, *durationMs);
  for (size_t i = 0; i < metadata.tagCount; ++i) {
    StoreTagText(store, metadata.tags[i].property, metadata.tags[i].value);
  }
}

void StoreWholeFlvTexts(PropertyStore* store, const FlvMetadata& metadata, FlvTextLoader* loader) {
  for (size_t i = 0; i < metadata.tagCount; ++i) {
    if (!metadata.tags[i].value.IsText()) continue;
    // One whole text at a time, in place of its start.
    std::unique_ptr<uint8_t[]> room;
    Amf0Item value = metadata.tags[i].value;
    value.text = loader->Load(value.text, &room);
    if (value.text.data() != metadata.tags[i].value.text.data()) {
      StoreTagText(store, metadata.tags[i].property, value);
    }
  }
}

}  // namespace klarvo
