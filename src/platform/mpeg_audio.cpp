#include "platform/mpeg_audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace kirto::platform {
namespace {

// FFmpeg and the hundred-odd libraries behind it are loaded when the first MPEG sound is
// decoded, not when the player starts: linked in, their loading and start-up code cost
// every start some 40 ms, though most games never play an MPEG sound.
#define KIRTO_STRINGIFY2(x) #x
#define KIRTO_STRINGIFY(x) KIRTO_STRINGIFY2(x)
#define KIRTO_AV_FUNCTIONS(X)        \
  X(avutil, av_frame_alloc)          \
  X(avutil, av_frame_free)           \
  X(avutil, av_frame_unref)          \
  X(avutil, av_log_set_level)        \
  X(avcodec, av_packet_alloc)        \
  X(avcodec, av_packet_free)         \
  X(avcodec, av_parser_close)        \
  X(avcodec, av_parser_init)         \
  X(avcodec, av_parser_parse2)       \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_find_decoder)   \
  X(avcodec, avcodec_free_context)   \
  X(avcodec, avcodec_open2)          \
  X(avcodec, avcodec_receive_frame)  \
  X(avcodec, avcodec_send_packet)

struct AvLibrary {
#define KIRTO_AV_POINTER(lib, name) decltype(&::name) name = nullptr;
  KIRTO_AV_FUNCTIONS(KIRTO_AV_POINTER)
#undef KIRTO_AV_POINTER
  bool ok = false;
};

// The sonames of the headers built against, so that the layouts read agree.
AvLibrary LoadAvLibrary() {
  AvLibrary l;
  void* avutil = dlopen("libavutil.so." KIRTO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  void* avcodec = dlopen("libavcodec.so." KIRTO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
  if (avutil == nullptr || avcodec == nullptr) return l;
  l.ok = true;
#define KIRTO_AV_LOOKUP(lib, name)                                \
  l.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  l.ok = l.ok && l.name != nullptr;
  KIRTO_AV_FUNCTIONS(KIRTO_AV_LOOKUP)
#undef KIRTO_AV_LOOKUP
  return l;
}

// Loaded once, by whichever thread decodes first; never unloaded.
const AvLibrary& Av() {
  static const AvLibrary library = LoadAvLibrary();
  return library;
}

constexpr size_t kMaxSamples = size_t{128} << 20;  // 256 MiB of 16-bit samples

int16_t FromFloat(float v) {
  if (!(v == v)) return 0;  // NaN
  return static_cast<int16_t>(std::lrintf(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

struct Decoder {
  const AVCodec* codec = nullptr;
  AVCodecContext* context = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Decoder() {
    Av().av_frame_free(&frame);
    Av().av_packet_free(&packet);
    if (parser != nullptr) Av().av_parser_close(parser);
    Av().avcodec_free_context(&context);
  }
};

// Appends one decoded frame; false when the output grows too large.
bool TakeFrame(const AVFrame* f, std::vector<int16_t>* out, int* channels, int* rate) {
  int ch = f->ch_layout.nb_channels;
  if (ch <= 0 || f->sample_rate <= 0 || f->nb_samples <= 0) return true;
  if (*channels == 0) {
    *channels = ch;
    *rate = f->sample_rate;
  }
  if (ch != *channels || f->sample_rate != *rate) return true;
  size_t n = static_cast<size_t>(f->nb_samples);
  if (out->size() + n * ch > kMaxSamples) return false;
  auto format = static_cast<AVSampleFormat>(f->format);
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < ch; ++c) {
      int16_t s = 0;
      switch (format) {
        case AV_SAMPLE_FMT_FLTP: s = FromFloat(reinterpret_cast<const float*>(f->extended_data[c])[i]); break;
        case AV_SAMPLE_FMT_FLT: s = FromFloat(reinterpret_cast<const float*>(f->extended_data[0])[i * ch + c]); break;
        case AV_SAMPLE_FMT_S16P: s = reinterpret_cast<const int16_t*>(f->extended_data[c])[i]; break;
        case AV_SAMPLE_FMT_S16: s = reinterpret_cast<const int16_t*>(f->extended_data[0])[i * ch + c]; break;
        default: return false;
      }
      out->push_back(s);
    }
  }
  return true;
}

bool Drain(Decoder* d, std::vector<int16_t>* out, int* channels, int* rate) {
  while (Av().avcodec_receive_frame(d->context, d->frame) == 0) {
    bool ok = TakeFrame(d->frame, out, channels, rate);
    Av().av_frame_unref(d->frame);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool DecodeMpegLayer3(const uint8_t* data, size_t size, std::vector<int16_t>* out, int* channels, int* rate) {
  out->clear();
  *channels = 0;
  *rate = 0;
  if (data == nullptr || size == 0 || size > INT32_MAX) return false;
  if (!Av().ok) return false;
  Av().av_log_set_level(AV_LOG_QUIET);
  Decoder d;
  d.codec = Av().avcodec_find_decoder(AV_CODEC_ID_MP3);
  if (d.codec == nullptr) return false;
  d.context = Av().avcodec_alloc_context3(d.codec);
  d.parser = Av().av_parser_init(d.codec->id);
  d.packet = Av().av_packet_alloc();
  d.frame = Av().av_frame_alloc();
  if (d.context == nullptr || d.parser == nullptr || d.packet == nullptr || d.frame == nullptr) return false;
  if (Av().avcodec_open2(d.context, d.codec, nullptr) < 0) return false;
  // The parser may read a little past what it is given: hand it a padded copy.
  std::vector<uint8_t> input(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::copy(data, data + size, input.begin());
  const uint8_t* p = input.data();
  int left = static_cast<int>(size);
  bool flushing = false;
  while (true) {
    int used = Av().av_parser_parse2(d.parser, d.context, &d.packet->data, &d.packet->size, flushing ? nullptr : p,
                                flushing ? 0 : left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) break;
    if (!flushing) {
      p += used;
      left -= used;
    }
    if (d.packet->size > 0) {
      // A damaged frame is skipped, as a player of the stream would.
      if (Av().avcodec_send_packet(d.context, d.packet) == 0 && !Drain(&d, out, channels, rate)) {
        out->clear();
        return false;
      }
    } else if (flushing) {
      break;
    }
    if (!flushing && left == 0) flushing = true;
  }
  Av().avcodec_send_packet(d.context, nullptr);
  if (!Drain(&d, out, channels, rate)) {
    out->clear();
    return false;
  }
  return !out->empty();
}

}  // namespace kirto::platform
