// libavformat: the demuxer's header read alone, and with the stream probe
// that decodes the first packets. Both read every stream's parameters and
// every metadata entry, as a host would.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdint>

#include "contenders.h"

namespace bench {
namespace {

volatile uint64_t sink;

void ReadProperties(const AVFormatContext* context) {
  uint64_t total = static_cast<uint64_t>(context->duration) + context->bit_rate;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    total += entry->value[0];
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    total += p->codec_id + p->width + p->height + p->sample_rate + p->bit_rate +
             static_cast<uint64_t>(stream->duration) + stream->avg_frame_rate.num;
    total += static_cast<uint64_t>(p->ch_layout.nb_channels);
    const char* name = avcodec_get_name(p->codec_id);
    total += name[0];
    entry = nullptr;
    while ((entry = av_dict_get(stream->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
      total += entry->value[0];
  }
  sink = total;
}

bool Open(const std::string& path, bool probe_streams) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = !probe_streams || avformat_find_stream_info(context, nullptr) >= 0;
  if (ok) ReadProperties(context);
  avformat_close_input(&context);
  return ok;
}

bool OpenInput(const std::string& path) { return Open(path, false); }
bool OpenWithStreamInfo(const std::string& path) { return Open(path, true); }

}  // namespace

void AddAvformatContenders(std::vector<Contender>* out) {
  av_log_set_level(AV_LOG_QUIET);
  out->push_back({"lavf_open", "avformat_open_input", OpenInput});
  out->push_back({"lavf_find", "avformat_open_input+find_stream_info", OpenWithStreamInfo});
}

}  // namespace bench
