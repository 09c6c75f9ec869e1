#include "parsers/quicktime/sample_descriptions.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "model/fourcc.h"
#include "model/numeric.h"
#include "model/property_ids.h"
#include "model/wave_format.h"
#include "parsers/codecs/aac_config.h"
#include "parsers/codecs/adts_header.h"
#include "parsers/codecs/codec_ids.h"
#include "parsers/codecs/es_descriptor.h"
#include "parsers/quicktime/atom_walk.h"
#include "parsers/quicktime/bounded_bytes.h"
#include "parsers/quicktime/codec_tables.h"

namespace klarvo {
namespace {

constexpr uint32_t kFourccAvc1 = Fourcc("avc1");
constexpr uint32_t kFourccMp4v = Fourcc("mp4v");
constexpr uint32_t kFourccEncv = Fourcc("encv");
constexpr uint32_t kFourccS263 = Fourcc("s263");
constexpr uint32_t kFourccMp4a = Fourcc("mp4a");
constexpr uint32_t kFourccSamr = Fourcc("samr");
constexpr uint32_t kFourccSawb = Fourcc("sawb");
constexpr uint32_t kFourccIma4 = Fourcc("ima4");
constexpr uint32_t kFourccUlaw = Fourcc("ulaw");
constexpr uint32_t kFourccAlaw = Fourcc("alaw");
constexpr uint32_t kFourccAvcC = Fourcc("avcC");
constexpr uint32_t kFourccEsds = Fourcc("esds");
constexpr uint32_t kFourccWave = Fourcc("wave");
constexpr uint32_t kFourccAvc3 = Fourcc("avc3");
constexpr uint32_t kFourccHvc1 = Fourcc("hvc1");
constexpr uint32_t kFourccHev1 = Fourcc("hev1");
constexpr uint32_t kFourccVp08 = Fourcc("vp08");
constexpr uint32_t kFourccVp09 = Fourcc("vp09");
constexpr uint32_t kFourccAv01 = Fourcc("av01");
constexpr uint32_t kFourccHvcC = Fourcc("hvcC");
constexpr uint32_t kFourccVpcC = Fourcc("vpcC");
constexpr uint32_t kFourccAv1C = Fourcc("av1C");
constexpr uint32_t kFourccVide = Fourcc("vide");
constexpr uint32_t kFourccSoun = Fourcc("soun");

// Sound codes whose codecs parameter is a name of its own.
struct CodecIdName {
  uint32_t code;
  const char16_t* name;
};
constexpr CodecIdName kAudioCodecIdNames[] = {
    {Fourcc("ac-3"), u"ac-3"},  // AC-3
    {Fourcc("ec-3"), u"ec-3"},  // E-AC-3
    {Fourcc("Opus"), u"opus"},  // Opus
    {Fourcc("fLaC"), u"flac"},  // FLAC
};
// A decoder configuration box is read whole up to this size; the records
// read from it need their first bytes only.
constexpr uint32_t kMaxConfigBytes = 4096;
// An audio decoder configuration takes a few bytes, and an MPEG-4 Visual
// esds box a few dozen: up to these sizes they are read without an
// allocation.
constexpr uint32_t kInlineConfigBytes = 64;
constexpr uint32_t kInlineEsdsBytes = 256;

// An entry shorter than its common header ends the list.
constexpr uint32_t kMinEntrySize = 16;

// Sound entry versions (QuickTime) and where each one's extension boxes
// start.
constexpr uint16_t kSoundVersionPackets = 1;
constexpr uint16_t kSoundVersionFloatRate = 2;
constexpr uint32_t kSoundExtensionsV0 = 36;
// The fields from entry offset 16 up to the first extension of version 0.
constexpr uint32_t kSoundFieldsSize = kSoundExtensionsV0 - 16;
constexpr uint32_t kSoundExtensionsV1 = 52;
constexpr uint32_t kSoundExtensionsV2 = 72;
// A 'wave' box holds the decoder's boxes, never another 'wave' that
// matters; one level of nesting below the entry is all that is looked at.
constexpr int kMaxWaveDepth = 1;

// Uncompressed sample codes: big- and little-endian integers and floats.
constexpr uint32_t kPcmCodes[] = {Fourcc("twos"), Fourcc("sowt"), Fourcc("raw "), Fourcc("in24"),
                                  Fourcc("in32"), Fourcc("fl32"), Fourcc("fl64")};
constexpr uint32_t kMaxPcmSampleBytes = 8;
constexpr uint32_t kIma4SampleSize = 4;
constexpr uint32_t kIma4PacketBytes = 34;
constexpr uint32_t kIma4PacketSamples = 64;
constexpr uint32_t kG711SampleSize = 8;
constexpr uint32_t kAmrWideBandRate = 16000;

// A video entry's fields from offset 16 to its first extension box:
// version, revision, vendor, temporal and spatial quality, width and height
// (at 32), resolutions, data size, frame count, compressor name, depth and
// colour table id.
constexpr uint32_t kVideoFieldsSize = 86 - 16;
constexpr uint32_t kVideoWidthOffset = 32 - 16;
constexpr uint32_t kVideoExtensions = 86;

// The MPEG-4 descriptors an esds box holds.
constexpr uint8_t kTagElementaryStream = 3;
constexpr uint8_t kTagDecoderConfig = 4;
constexpr uint8_t kTagDecoderSpecific = 5;
// Flags of the elementary stream descriptor: fields that follow the flags.
constexpr uint8_t kEsDependsOnStream = 0x80;
constexpr uint8_t kEsHasUrl = 0x40;
constexpr uint8_t kEsHasOcrStream = 0x20;
constexpr uint32_t kObjectTypeFromMov = 0x00;
constexpr uint32_t kObjectTypeMpeg4Audio = 0x40;
// MPEG-2 AAC (Main, LC, SSR) also carries an MPEG-4 audio configuration.
constexpr uint32_t kObjectTypeMpeg2AacFirst = 0x66;
constexpr uint32_t kObjectTypeMpeg2AacLast = 0x68;
// Channel configurations 1 to 7 name a layout; 0 leaves it to the stream.
constexpr uint32_t kMaxChannelConfiguration = 7;

bool IsAacObjectType(uint32_t objectType) {
  return objectType == kObjectTypeMpeg4Audio ||
         (objectType >= kObjectTypeMpeg2AacFirst && objectType <= kObjectTypeMpeg2AacLast);
}

// The visual object sequence start code, followed by the profile-and-level
// indication.
constexpr uint8_t kVisualObjectSequenceStart[] = {0x00, 0x00, 0x01, 0xB0};

// The sound fields from entry offset 16: version, revision and vendor, then
// channels, sample size, compression id and packet size, and the 16.16 rate.
// A version-1 entry (QuickTime) adds four 32-bit packet fields; a version-2
// entry gives the rate as a 64-bit float and channels and sample size in
// 32-bit fields of their own, its template fields being fixed (3 channels,
// rate 1).
struct SoundFields {
  uint16_t version = 0;
  uint32_t channels = 0;
  uint32_t sampleSize = 0;
  uint32_t rate = 0;
  // Version 1: samples in a packet, and bytes a packet takes per channel.
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  // Offset of the first extension box from the entry's start.
  uint32_t extensionsOffset = kSoundExtensionsV0;
};

// The next n fixed bytes of an entry: in place in the source's cached block
// when it holds them all, else read into copy (n bytes, zeroed by the
// caller), where what the entry lacks reads as 0; *got is how many arrived.
const uint8_t* ReadFields(ByteReader* reader, uint8_t* copy, uint32_t n, uint32_t* got) {
  if (const uint8_t* inPlace = reader->ReadInPlace(n)) {
    *got = n;
    return inPlace;
  }
  *got = reader->ReadBytes(copy, n);
  return copy;
}

// The fields are read as blocks; what the entry lacks reads as 0.
SoundFields ReadSoundFields(ByteReader* reader) {
  uint8_t commonCopy[kSoundFieldsSize] = {};
  uint32_t got = 0;
  const uint8_t* common = ReadFields(reader, commonCopy, sizeof commonCopy, &got);
  SoundFields fields;
  fields.version = LoadU16BE(common);
  fields.channels = LoadU16BE(common + 8);
  fields.sampleSize = LoadU16BE(common + 10);
  fields.rate = LoadU32BE(common + 16) >> 16;
  if (fields.version == kSoundVersionPackets) {
    uint8_t packetsCopy[kSoundExtensionsV1 - kSoundExtensionsV0] = {};
    const uint8_t* packets = ReadFields(reader, packetsCopy, sizeof packetsCopy, &got);
    fields.samplesPerPacket = LoadU32BE(packets);
    fields.bytesPerPacket = LoadU32BE(packets + 4);
    fields.extensionsOffset = kSoundExtensionsV1;
  } else if (fields.version == kSoundVersionFloatRate) {
    // Size of the structure, rate, channels, a constant, bits per channel,
    // flags, bytes and frames per packet.
    uint8_t wideCopy[kSoundExtensionsV2 - kSoundExtensionsV0] = {};
    const uint8_t* wide = ReadFields(reader, wideCopy, sizeof wideCopy, &got);
    if (got == sizeof wideCopy) {
      const uint64_t rateBits = LoadU64BE(wide + 4);
      double rate = 0.0;
      std::memcpy(&rate, &rateBits, sizeof rate);
      fields.rate = DoubleToUInt32(rate);
      fields.channels = LoadU32BE(wide + 12);
      fields.sampleSize = LoadU32BE(wide + 20);
    }
    fields.extensionsOffset = kSoundExtensionsV2;
  }
  return fields;
}

bool IsPcmCode(uint32_t format) {
  for (uint32_t code : kPcmCodes) {
    if (code == format) return true;
  }
  return false;
}

// The audio format block of a sound entry. Uncompressed samples have the
// size the entry states. Compressed formats keep the entry's sample size
// (16 by convention), except those whose samples have a size of their own: IMA 4:1 packs 64 samples
// of 4 bits per channel into 34 bytes, and the G.711 laws code each sample in 8 bits. AMR is mono;
// its wide-band variant runs at 16 kHz.
WaveFormat AudioFormatOf(const SoundFields& fields, uint32_t format) {
  WaveFormat block;
  block.channels =
      static_cast<uint16_t>(fields.channels > UINT16_MAX ? UINT16_MAX : fields.channels);
  block.samplesPerSec = fields.rate;
  uint32_t sampleSize = fields.sampleSize;
  if (IsPcmCode(format) && fields.samplesPerPacket == 1 && fields.bytesPerPacket >= 1 &&
      fields.bytesPerPacket <= kMaxPcmSampleBytes) {
    // A version-1 entry leaves its template size at 16 and states the
    // sample's size as the bytes of a one-sample packet.
    sampleSize = fields.bytesPerPacket * 8;
  } else if (format == kFourccIma4) {
    sampleSize = kIma4SampleSize;
  } else if (format == kFourccUlaw || format == kFourccAlaw) {
    sampleSize = kG711SampleSize;
  } else if (format == kFourccSamr || format == kFourccSawb) {
    block.channels = 1;
    if (format == kFourccSawb) block.samplesPerSec = kAmrWideBandRate;
  }
  block.bitsPerSample = static_cast<uint16_t>(sampleSize);
  block.blockAlign = static_cast<uint16_t>(uint32_t{block.channels} * sampleSize / 8);
  block.avgBytesPerSec = static_cast<uint32_t>(block.blockAlign) * block.samplesPerSec;
  if (format == kFourccIma4) {
    block.blockAlign = static_cast<uint16_t>(kIma4PacketBytes * block.channels);
    block.avgBytesPerSec = static_cast<uint32_t>(uint64_t{block.samplesPerSec} * block.blockAlign /
                                                 kIma4PacketSamples);
  } else if (format == kFourccSamr || format == kFourccSawb) {
    block.avgBytesPerSec = 0;  // known from the sample sizes, later
  }
  return block;
}

// One byte, false when none arrives: the plain helper takes it from the
// source's cached block, and a byte that does not arrive leaves the
// position where it was.
bool ReadByte(ByteReader* reader, uint8_t* byte) {
  const uint64_t before = reader->Tell();
  *byte = reader->ReadU8();
  return reader->Tell() != before;
}

// What the esds box of a sound entry tells.
struct EsdsAudio {
  bool found = false;
  uint32_t objectType = 0;
  uint32_t averageBitRate = 0;
  bool hasConfiguration = false;
  uint32_t length = 0;  // as the descriptor states it
  // The bytes of it read: a few in real files.
  BoundedBytes<kInlineConfigBytes> configuration;
  // The MPEG-4 audio configuration those bytes code, for the AAC object
  // types only.
  bool configRead = false;
  codecs::AudioSpecificConfig config;
};

// The descriptors of an esds box, the reader on its body.
void ReadEsdsDescriptors(ByteReader* reader, EsdsAudio* esds) {
  esds->found = true;
  if (!reader->Skip(4)) return;  // version and flags
  // Every descriptor read moves the reader by its tag byte at least; a tag
  // that cannot be read ends the loop.
  uint8_t tag = 0;
  while (ReadByte(reader, &tag)) {
    const uint32_t length = ReadDescriptorLength(reader);
    if (tag == kTagElementaryStream) {
      // Stream id and flags, and the fields the flags announce; the nested
      // descriptors follow. A field the box cannot hold ends the search.
      uint8_t flags = 0;
      if (!reader->Skip(2) || !ReadByte(reader, &flags)) return;
      if ((flags & kEsDependsOnStream) && !reader->Skip(2)) return;
      if ((flags & kEsHasUrl) && !reader->Skip(reader->ReadU8())) return;
      if ((flags & kEsHasOcrStream) && !reader->Skip(2)) return;
    } else if (tag == kTagDecoderConfig) {
      // Object type, stream type and flags, buffer size, maximum and
      // average bit rate; the decoder-specific information follows.
      uint8_t fields[13] = {};
      if (!reader->ReadExact(fields, sizeof fields)) return;
      esds->objectType = fields[0];
      esds->averageBitRate = LoadU32BE(fields + 9);
    } else if (tag == kTagDecoderSpecific) {
      esds->hasConfiguration = true;
      esds->length = length;
      if (length != 0) esds->configuration.Read(reader, length);
      return;
    } else {
      return;
    }
  }
}

// Looks for a box of the given type among the extension boxes from the
// reader's position to the end of the entry, inside a QuickTime 'wave' box
// too. True, the reader on the box's body, and its length, when there is
// one.
bool FindBox(ByteReader* reader, uint32_t wanted, int depth, uint32_t* length) {
  const uint64_t end = reader->Tell() + reader->Remaining();
  for (;;) {
    const uint64_t start = reader->Tell();
    if (start >= end || end - start < kAtomHeaderSize) return false;
    uint32_t size = 0;
    uint32_t type = 0;
    if (!ReadSizeAndType(reader, &size, &type)) return false;
    if (size < kAtomHeaderSize || size - kAtomHeaderSize > end - reader->Tell()) return false;
    if (type == wanted) {
      *length = size - kAtomHeaderSize;
      return true;
    }
    if (type == kFourccWave && depth < kMaxWaveDepth) {
      ReaderExtent wave(reader, size - kAtomHeaderSize);
      if (FindBox(reader, wanted, depth + 1, length)) return true;
    }
    if (!MoveTo(reader, start + size)) return false;
  }
}

// The body of the first box of that type among an entry's extension boxes
// from offset extensions on, read whole up to kMaxConfigBytes; false when
// there is none.
bool ReadExtensionBox(ByteReader* reader, uint64_t extensions, uint32_t wanted,
                      BoundedBytes<kMaxConfigBytes>* box) {
  uint32_t length = 0;
  if (!MoveTo(reader, extensions) || !FindBox(reader, wanted, 0, &length)) return false;
  ReaderExtent extent(reader, length);
  return box->Read(reader, kMaxConfigBytes);
}

// Looks for the esds box among the extension boxes of a sound entry, the
// reader on the first one.
void FindEsds(ByteReader* reader, EsdsAudio* esds) {
  uint32_t length = 0;
  if (!FindBox(reader, kFourccEsds, 0, &length)) return;
  ReaderExtent box(reader, length);
  ReadEsdsDescriptors(reader, esds);
  const BoundedBytes<kInlineConfigBytes>& bytes = esds->configuration;
  if (bytes.data() != nullptr && IsAacObjectType(esds->objectType)) {
    esds->configRead = codecs::ReadAudioSpecificConfig(bytes.data(), bytes.size(), &esds->config);
  }
}

// The code itself as text, for a codec without a configuration to build
// an identifier from; a code with no printable first byte in hexadecimal.
void SetRawCodecId(PropertyStore* store, PropertyId id, uint32_t format) {
  char16_t text[kFourccTextSize] = {};
  FourccToText(format, text);
  if (text[0] != u'\0') {
    store->SetString(id, text);
    return;
  }
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(format));
  store->SetString(id, std::u16string(hex, hex + 10));
}

// Property 201 from the entry's decoder configuration box.
void SetVideoCodecId(PropertyStore* store, ByteReader* reader, uint64_t entryStart,
                     uint32_t format) {
  const uint64_t extensions = entryStart + kVideoExtensions;
  codecs::CodecId id;
  bool built = false;
  BoundedBytes<kMaxConfigBytes> box;
  if (format == kFourccAvc1 || format == kFourccAvc3) {
    codecs::AvcConfig config;
    built = ReadExtensionBox(reader, extensions, kFourccAvcC, &box) &&
            codecs::ReadAvcConfig(box.data(), box.size(), &config) &&
            codecs::AvcCodecId(format, config, &id);
  } else if (format == kFourccHvc1 || format == kFourccHev1) {
    codecs::HevcConfig config;
    built = ReadExtensionBox(reader, extensions, kFourccHvcC, &box) &&
            codecs::ReadHevcConfig(box.data(), box.size(), &config) &&
            codecs::HevcCodecId(format, config, &id);
  } else if (format == kFourccVp08 || format == kFourccVp09) {
    codecs::VpConfig config;
    built = ReadExtensionBox(reader, extensions, kFourccVpcC, &box) &&
            codecs::ReadVpConfig(box.data(), box.size(), &config) &&
            codecs::VpCodecId(format, config, &id);
  } else if (format == kFourccAv01) {
    codecs::Av1Config config;
    built = ReadExtensionBox(reader, extensions, kFourccAv1C, &box) &&
            codecs::ReadAv1Config(box.data(), box.size(), &config) &&
            codecs::Av1CodecId(config, &id);
  } else if (format == kFourccMp4v) {
    codecs::EsDescriptor descriptor;
    built = ReadExtensionBox(reader, extensions, kFourccEsds, &box) &&
            codecs::ReadEsDescriptor(box.data(), box.size(), &descriptor) &&
            codecs::Mp4vCodecId(descriptor.objectTypeIndication,
                                codecs::Mpeg4VisualProfileLevel(descriptor.decoderSpecific,
                                                                descriptor.decoderSpecificSize),
                                &id);
  }
  if (built) {
    store->SetString(prop::kVideoCodecId, id.text, id.length);
  } else {
    SetRawCodecId(store, prop::kVideoCodecId, format);
  }
}

// The MPEG-4 audio configuration's channel layout, when it names one.
bool ConfiguredChannels(const EsdsAudio& esds, uint32_t* channels) {
  if (!esds.configRead) return false;
  const uint32_t configuration = esds.config.channelConfiguration;
  if (configuration < 1 || configuration > kMaxChannelConfiguration) return false;
  *channels = codecs::AacChannelCount(configuration);
  return *channels != 0;
}

// Property 202 of an mp4a entry: the object type indication and, for MPEG-4
// audio, the first audio object type its configuration codes.
void SetAudioCodecId(PropertyStore* store, const EsdsAudio& esds) {
  uint32_t audioObjectType = 0;
  if (esds.configRead && esds.objectType == kObjectTypeMpeg4Audio) {
    audioObjectType = esds.config.objectType;
  }
  codecs::CodecId id;
  if (esds.found && codecs::Mp4aCodecId(esds.objectType, audioObjectType, &id)) {
    store->SetString(prop::kAudioCodecId, id.text, id.length);
  } else {
    SetRawCodecId(store, prop::kAudioCodecId, kFourccMp4a);
  }
}

// The name of the audio an ISO esds box describes, or null to keep the
// code's name. configuration holds at least the first byte of a
// configuration of length bytes when length is not 0; only that byte is
// looked at.
const char16_t* EsdsAudioName(uint32_t objectType, const uint8_t* configuration, uint32_t length) {
  if (objectType == kObjectTypeFromMov) return u"AAC from .mov";
  if (objectType == kObjectTypeMpeg4Audio) {
    if (length < 2) return u"MPEG-4 (no GAConfig)";
    const char16_t* name = AudioObjectTypeName(configuration[0] >> 3);
    return name != nullptr ? name : u"MPEG-4 Unknown Profile";
  }
  return ObjectTypeIndicationName(objectType);
}

// Property 202 of any other sound entry: the codecs parameter's name where
// one is defined, else the code itself.
void SetNamedAudioCodecId(PropertyStore* store, uint32_t format) {
  for (const CodecIdName& row : kAudioCodecIdNames) {
    if (row.code == format) {
      store->SetString(prop::kAudioCodecId, row.name);
      return;
    }
  }
  SetRawCodecId(store, prop::kAudioCodecId, format);
}

// A sound entry, the reader at entry offset 16: the audio format block and
// the codec name; in the ISO flavour also the esds names and bit rate.
void DecodeSoundEntry(PropertyStore* store, ByteReader* reader, TrackState* state,
                      SampleFlavour flavour, uint64_t entryStart, uint32_t format) {
  state->hasAudio = true;
  const SoundFields fields = ReadSoundFields(reader);
  WaveFormat block = AudioFormatOf(fields, format);
  const char16_t* name = flavour == SampleFlavour::kQuickTime
                             ? QuickTimeCodecName(format, state->fourccText)
                             : IsoCodecName(format, state->fourccText);
  state->amrTrack = format == kFourccSamr || format == kFourccSawb;

  if (format == kFourccMp4a && MoveTo(reader, entryStart + fields.extensionsOffset)) {
    EsdsAudio esds;
    FindEsds(reader, &esds);
    SetAudioCodecId(store, esds);
    if (esds.found) {
      // The format block carries the stream's own byte rate, not a PCM
      // rate made of its template fields.
      block.avgBytesPerSec = esds.averageBitRate / 8;
      uint32_t channels = 0;
      if (ConfiguredChannels(esds, &channels)) {
        block.channels = static_cast<uint16_t>(channels);
        block.blockAlign = static_cast<uint16_t>(channels * block.bitsPerSample / 8);
      }
      if (flavour == SampleFlavour::kIso) {
        if (esds.averageBitRate != 0) store->SetUInt32(prop::kAudioBitrate, esds.averageBitRate);
        // A configuration that cannot be read leaves the code's name.
        const BoundedBytes<kInlineConfigBytes>& bytes = esds.configuration;
        if (esds.hasConfiguration && (esds.length == 0 || bytes.data() != nullptr)) {
          const char16_t* esdsName = EsdsAudioName(esds.objectType, bytes.data(), esds.length);
          if (esdsName != nullptr) name = esdsName;
        }
      }
    }
  }
  store->SetString(prop::kAudioCodecName, name);
  if (format != kFourccMp4a) SetNamedAudioCodecId(store, format);
  state->soundFormat = block;
  SetAudioFormat(store, block);
}

// With the reader at entry offset 16: the fixed video fields as one block,
// and the picture size among them. False when the entry ends before its
// first extension box.
bool ReadPictureSize(ByteReader* reader, uint16_t* width, uint16_t* height) {
  uint8_t copy[kVideoFieldsSize] = {};
  uint32_t got = 0;
  const uint8_t* fields = ReadFields(reader, copy, sizeof copy, &got);
  *width = LoadU16BE(fields + kVideoWidthOffset);
  *height = LoadU16BE(fields + kVideoWidthOffset + 2);
  return got == sizeof copy;
}

// With the reader at the entry's first extension box: the profile's name
// where the box names one, else the code's.
const char16_t* ReadVideoProfile(PropertyStore* store, ByteReader* reader, uint32_t format,
                                 const char16_t* codeName) {
  const char16_t* name = nullptr;
  if (format == kFourccAvc1) {
    name = ReadAvcProfile(reader);
  } else if (format == kFourccMp4v || format == kFourccEncv) {
    name = ReadVisualProfile(store, reader);
  }
  return name != nullptr ? name : codeName;
}

// QuickTime: the media header of the track decides what an entry is.
void DecodeQuickTimeEntry(PropertyStore* store, ByteReader* reader, TrackState* state,
                          uint64_t entryStart, uint32_t format) {
  if (state->trackKind == kTrackVideo) {
    state->hasVideo = true;
    uint16_t width;
    uint16_t height;
    const bool extensions = ReadPictureSize(reader, &width, &height);
    // A panorama's size comes from its track header, not from its tiles.
    if (width != 0 && height != 0 && !state->panoramaSeen) {
      store->SetUInt16(prop::kPictureWidth, width);
      store->SetUInt16(prop::kPictureHeight, height);
    }
    const char16_t* name = QuickTimeCodecName(format, state->fourccText);
    if (extensions) {
      name = ReadVideoProfile(store, reader, format, name);
      SetVideoCodecId(store, reader, entryStart, format);
    } else {
      SetRawCodecId(store, prop::kVideoCodecId, format);
    }
    store->SetString(prop::kVideoCodecName, name);
  } else if (state->trackKind == kTrackSound) {
    DecodeSoundEntry(store, reader, state, SampleFlavour::kQuickTime, entryStart, format);
  }
}

// ISO: the entry's code decides what it is, and sets the track's kind; a
// code that names neither kind goes by the track's handler.
void DecodeIsoEntry(PropertyStore* store, ByteReader* reader, TrackState* state,
                    uint64_t entryStart, uint32_t format) {
  const bool namedVideo = format == kFourccMp4v || format == kFourccEncv || format == kFourccAvc1 ||
                          format == kFourccS263;
  const bool namedSound = format == kFourccMp4a || format == kFourccSamr || format == kFourccSawb;
  const bool otherVideo = !namedVideo && !namedSound && state->handlerType == kFourccVide;
  const bool otherSound = !namedVideo && !namedSound && state->handlerType == kFourccSoun;
  if (namedVideo || otherVideo) {
    state->hasVideo = true;
    state->trackKind = kTrackVideo;
    // The track's stts came before its stsd.
    if (state->pendingFrameRate > 0.0001 && !state->frameRateSet) {
      store->SetDouble(prop::kFrameRate, state->pendingFrameRate);
    }
    uint16_t width;
    uint16_t height;
    const bool extensions = ReadPictureSize(reader, &width, &height);
    store->SetUInt16(prop::kPictureWidth, width);
    store->SetUInt16(prop::kPictureHeight, height);
    const char16_t* name = IsoCodecName(format, state->fourccText);
    if (extensions) {
      name = ReadVideoProfile(store, reader, format, name);
      SetVideoCodecId(store, reader, entryStart, format);
    } else {
      SetRawCodecId(store, prop::kVideoCodecId, format);
    }
    store->SetString(prop::kVideoCodecName, name);
  } else if (namedSound || otherSound) {
    state->trackKind = kTrackSound;
    DecodeSoundEntry(store, reader, state, SampleFlavour::kIso, entryStart, format);
  }
}

}  // namespace

void DecodeSampleDescriptions(PropertyStore* store, ByteReader* reader, TrackState* state,
                              SampleFlavour flavour) {
  uint8_t copy[8] = {};  // version and flags, entry count
  const uint8_t* header = reader->ReadInPlace(sizeof copy);
  if (header == nullptr) {
    if (!reader->ReadExact(copy, sizeof copy)) return;
    header = copy;
  }
  const uint32_t count = LoadU32BE(header + 4);
  // No more entries than the atom can hold headers of.
  const uint64_t room = reader->Remaining() / kMinEntrySize;
  const uint64_t entries = count < room ? count : room;
  for (uint64_t i = 0; i < entries; ++i) {
    // Each entry's size is checked before the entry is read: one smaller
    // than its common header ends the list, and one that runs past the
    // atom is read as far as the atom goes and ends it.
    const uint64_t entryStart = reader->Tell();
    const uint64_t left = reader->Remaining();
    if (left < kMinEntrySize) return;
    uint32_t entrySize = 0;
    uint32_t format = 0;
    if (!ReadSizeAndType(reader, &entrySize, &format)) return;
    if (entrySize < kMinEntrySize) return;
    const bool whole = entrySize <= left;
    {
      ReaderExtent entry(reader, (whole ? entrySize : left) - kAtomHeaderSize);
      reader->Skip(8);  // reserved, data reference index (inside the 16 checked)
      if (flavour == SampleFlavour::kQuickTime) {
        DecodeQuickTimeEntry(store, reader, state, entryStart, format);
      } else {
        DecodeIsoEntry(store, reader, state, entryStart, format);
      }
      if (!whole || !entry.SkipToEnd()) return;
    }
  }
}

const char16_t* ReadAvcProfile(ByteReader* reader) {
  // Box size and type, configuration version, profile.
  if (const uint8_t* box = reader->ReadInPlace(10)) {
    return LoadU32BE(box + 4) == kFourccAvcC ? H264ProfileName(box[9]) : nullptr;
  }
  reader->ReadU32BE();  // box size
  if (reader->ReadU32BE() != kFourccAvcC) return nullptr;
  reader->ReadU8();  // configuration version
  return H264ProfileName(reader->ReadU8());
}

const char16_t* ReadVisualProfile(PropertyStore* store, ByteReader* reader) {
  const uint32_t boxSize = reader->ReadU32BE();
  const uint32_t type = reader->ReadU32BE();
  if (type != kFourccEsds || boxSize <= 12) return nullptr;
  BoundedBytes<kInlineEsdsBytes> box;
  if (!box.Read(reader, boxSize - 8)) return nullptr;
  // The first start code counts; it needs the indication byte after it.
  constexpr uint32_t kCodeSize = sizeof kVisualObjectSequenceStart;
  const uint8_t* bytes = box.data();
  const uint32_t delivered = box.size();
  for (uint32_t i = 0; delivered > kCodeSize && i < delivered - kCodeSize; ++i) {
    if (std::memcmp(bytes + i, kVisualObjectSequenceStart, kCodeSize) != 0) continue;
    const uint8_t profileAndLevel = bytes[i + kCodeSize];
    store->SetUInt32(prop::kMpeg4VisualProfile, profileAndLevel);
    return Mpeg4VisualProfileName(profileAndLevel);
  }
  return nullptr;
}

uint32_t ReadDescriptorLength(ByteReader* reader) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t byte = reader->ReadU8();
    value = (value << 7) | (byte & 0x7Fu);
    if (byte < 0x80) break;
  }
  return value;
}

}  // namespace klarvo
