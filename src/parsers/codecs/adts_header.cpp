#include "parsers/codecs/adts_header.h"

namespace klarvo::codecs {
namespace {

constexpr uint32_t kAdtsSyncword = 0xFFF;

constexpr uint32_t kSampleRates[] = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350,
};

// Channel configurations 1 to 7.
constexpr uint32_t kChannelCounts[] = {1, 2, 3, 4, 5, 6, 8};

}  // namespace

uint32_t AacSampleRate(uint32_t samplingIndex) {
  return samplingIndex < sizeof kSampleRates / sizeof kSampleRates[0] ? kSampleRates[samplingIndex]
                                                                      : 0;
}

uint32_t AacChannelCount(uint32_t channelConfiguration) {
  if (channelConfiguration == 0) return 0;
  return channelConfiguration <= sizeof kChannelCounts / sizeof kChannelCounts[0]
             ? kChannelCounts[channelConfiguration - 1]
             : 0;
}

bool ReadAdtsHeader(const uint8_t* data, size_t size, AdtsHeader* header) {
  if (data == nullptr || header == nullptr || size < kAdtsHeaderSize) return false;
  // The seven bytes, most significant bit first:
  //   syncword 12, ID 1, layer 2, protection_absent 1,
  //   profile 2, sampling_frequency_index 4, private_bit 1, channel_configuration 3,
  //   original_copy 1, home 1, copyright_identification bit 1 and start 1,
  //   aac_frame_length 13, adts_buffer_fullness 11, number_of_raw_data_blocks_in_frame 2.
  const uint8_t* d = data;
  if (((uint32_t{d[0]} << 4) | (d[1] >> 4)) != kAdtsSyncword) return false;
  AdtsHeader result;
  result.mpeg2 = (d[1] & 0x08) != 0;
  if ((d[1] & 0x06) != 0) return false;  // layer
  result.hasCrc = (d[1] & 0x01) == 0;    // protection_absent
  result.objectType = (d[2] >> 6) + 1u;
  result.samplingIndex = (d[2] >> 2) & 0x0F;
  result.sampleRate = AacSampleRate(result.samplingIndex);
  if (result.sampleRate == 0) return false;
  result.channelConfiguration = ((d[2] & 0x01) << 2) | (d[3] >> 6);
  result.channels = AacChannelCount(result.channelConfiguration);
  result.frameLength = ((uint32_t{d[3]} & 0x03) << 11) | (uint32_t{d[4]} << 3) | (d[5] >> 5);
  result.bufferFullness = ((uint32_t{d[5]} & 0x1F) << 6) | (d[6] >> 2);
  result.rawBlocks = (d[6] & 0x03) + 1u;
  result.headerSize =
      static_cast<uint32_t>(result.hasCrc ? kAdtsHeaderWithCrcSize : kAdtsHeaderSize);
  if (result.frameLength < result.headerSize) return false;
  *header = result;
  return true;
}

}  // namespace klarvo::codecs
