// The movie library: one clip per handle, demuxed and decoded by FFmpeg into a managed
// A8R8G8B8 texture on the device the player hands over. Decoding happens on the caller's
// thread when it asks for a position or a texture (the device is used from the main thread
// only), and the clip's time runs on the player's clock. A clip is read through a bounded
// view of its file: a loose file whole, a pack entry from its offset for its length, so that
// a damaged clip can never make the demuxer read another entry. A clip's first audio stream
// plays through the sound device the player hands over (movie_audio.h), in step with the
// picture's clock; without a device, or with a stream FFmpeg cannot decode, the picture plays
// silent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "movie_audio.h"
#include "platform/movie_texture_api.h"

using kirto::platform::D3DLOCKED_RECT;
using kirto::platform::IDirect3DDevice9;
using kirto::platform::IDirect3DTexture9;
using kirto::platform::MOVIECREATEINFO;
using kirto::platform::MovieRenderFunction;
using kirto::platform::MovieTextureFileView;

namespace {

constexpr int kMaxSide = 4096;
constexpr int kIoBufferSize = 32 * 1024;
// Picture packets read ahead while the sound looks for its own; a clip whose streams lie far
// apart in the file gets a gap in its sound rather than an unbounded queue.
constexpr size_t kMaxQueuedPackets = 256;

uint32_t (*host_clock)() = nullptr;

uint32_t Now() {
  if (host_clock != nullptr) return host_clock();
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Clip {
  IDirect3DDevice9* device = nullptr;
  int fd = -1;
  int64_t base = 0;  // the view: [base, base + size) of the file
  int64_t size = 0;
  int64_t pos = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* pending = nullptr;  // decoded, not yet due
  bool hasPending = false;
  bool drained = false;  // the decoder has been sent its end
  bool ended = false;    // no frame follows
  int stream = -1;
  double timeBase = 0;
  int64_t startPts = 0;
  IDirect3DTexture9* texture = nullptr;
  int width = 0;
  int height = 0;
  double length = 0;
  bool playing = false;
  bool shown = false;  // a frame has been shown since the last seek
  double origin = 0;   // the position when the clock last started (or when it stopped)
  uint32_t startTick = 0;
  double seekTarget = 0;
  MovieRenderFunction render = nullptr;
  std::deque<AVPacket*> videoPackets;  // read, not yet sent to the picture's decoder
  bool demuxEnded = false;
  movielib::MovieAudio* audio = nullptr;  // null: the clip has no sound it can play
};

// The sound device handed over by the player (a reference of our own), and every clip, so
// that a new device reaches the clips already open.
kirto::platform::IDirectSound8* sound_device = nullptr;
std::vector<Clip*> live_clips;

int ReadView(void* opaque, uint8_t* buffer, int n) {
  Clip* c = static_cast<Clip*>(opaque);
  int64_t left = c->size - c->pos;
  if (left <= 0 || n <= 0) return AVERROR_EOF;
  size_t want = static_cast<size_t>(left < n ? left : n);
  ssize_t got = pread(c->fd, buffer, want, c->base + c->pos);
  if (got <= 0) return got == 0 ? AVERROR_EOF : AVERROR(EIO);
  c->pos += got;
  return static_cast<int>(got);
}

int64_t SeekView(void* opaque, int64_t offset, int whence) {
  Clip* c = static_cast<Clip*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return c->size;
  int64_t to = offset;
  if (whence == SEEK_CUR) to = c->pos + offset;
  else if (whence == SEEK_END) to = c->size + offset;
  else if (whence != SEEK_SET) return -1;
  if (to < 0 || to > c->size) return -1;
  c->pos = to;
  return to;
}

void FreeQueuedPackets(Clip* c) {
  for (AVPacket*& p : c->videoPackets) av_packet_free(&p);
  c->videoPackets.clear();
}

void FreeClip(Clip* c) {
  if (c == nullptr) return;
  std::erase(live_clips, c);
  delete c->audio;
  FreeQueuedPackets(c);
  if (c->texture != nullptr) c->texture->Release();
  sws_freeContext(c->sws);
  av_frame_free(&c->pending);
  av_packet_free(&c->packet);
  avcodec_free_context(&c->codec);
  avformat_close_input(&c->format);
  if (c->io != nullptr) {
    av_freep(&c->io->buffer);
    avio_context_free(&c->io);
  }
  if (c->fd >= 0) close(c->fd);
  delete c;
}

// The clip's streams opened and its first video stream's decoder ready; false for anything
// FFmpeg cannot read or a picture outside 1 to 4096 pixels a side.
bool OpenStreams(Clip* c) {
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return false;
  c->io = avio_alloc_context(buffer, kIoBufferSize, 0, c, ReadView, nullptr, SeekView);
  if (c->io == nullptr) {
    av_free(buffer);
    return false;
  }
  c->format = avformat_alloc_context();
  if (c->format == nullptr) return false;
  c->format->pb = c->io;
  c->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&c->format, nullptr, nullptr, nullptr) < 0) return false;  // frees format
  if (avformat_find_stream_info(c->format, nullptr) < 0) return false;
  c->stream = av_find_best_stream(c->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (c->stream < 0) return false;
  AVStream* s = c->format->streams[c->stream];
  const AVCodec* decoder = avcodec_find_decoder(s->codecpar->codec_id);
  if (decoder == nullptr) return false;
  c->codec = avcodec_alloc_context3(decoder);
  if (c->codec == nullptr || avcodec_parameters_to_context(c->codec, s->codecpar) < 0) return false;
  if (avcodec_open2(c->codec, decoder, nullptr) < 0) return false;
  c->width = c->codec->width;
  c->height = c->codec->height;
  if (c->width <= 0 || c->height <= 0 || c->width > kMaxSide || c->height > kMaxSide) return false;
  if (s->time_base.num <= 0 || s->time_base.den <= 0) return false;
  c->timeBase = av_q2d(s->time_base);
  c->startPts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) {
    c->length = static_cast<double>(s->duration) * c->timeBase;
  } else if (c->format->duration != AV_NOPTS_VALUE && c->format->duration > 0) {
    c->length = static_cast<double>(c->format->duration) / AV_TIME_BASE;
  }
  // A clip without a known length could never be seen to end.
  if (!(c->length > 0) || !std::isfinite(c->length)) return false;
  c->packet = av_packet_alloc();
  c->pending = av_frame_alloc();
  if (c->packet == nullptr || c->pending == nullptr) return false;
  // The first audio stream, if FFmpeg can decode it; else the clip is silent.
  for (unsigned i = 0; i < c->format->nb_streams; ++i) {
    if (c->format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    c->audio = new movielib::MovieAudio;
    if (!c->audio->Open(c->format->streams[i], static_cast<double>(c->startPts) * c->timeBase)) {
      delete c->audio;
      c->audio = nullptr;
    }
    break;
  }
  return true;
}

Clip* OpenClip(IDirect3DDevice9* device, int fd, int64_t base, int64_t size) {
  Clip* c = new Clip;
  c->fd = fd;
  c->base = base;
  c->size = size;
  c->device = device;
  av_log_set_level(AV_LOG_QUIET);
  if (!OpenStreams(c)) {
    FreeClip(c);
    return nullptr;
  }
  // Without a device the clip still plays; it only has no picture to hand out.
  if (device != nullptr &&
      device->CreateTexture(static_cast<kirto::platform::UINT>(c->width), static_cast<kirto::platform::UINT>(c->height),
                            1, 0, kirto::platform::D3DFMT_A8R8G8B8, kirto::platform::D3DPOOL_MANAGED, &c->texture,
                            nullptr) < 0) {
    c->texture = nullptr;
    FreeClip(c);
    return nullptr;
  }
  live_clips.push_back(c);
  if (c->audio != nullptr) c->audio->SetDevice(sound_device);
  return c;
}

// One packet read from the clip: a picture packet is queued for the picture's decoder, a
// sound packet decoded at once. False at the end of the clip, or (for the sound's sake) while
// the picture's queue is full.
bool ReadPacket(Clip* c, bool for_sound) {
  if (c->demuxEnded || (for_sound && c->videoPackets.size() >= kMaxQueuedPackets)) return false;
  if (av_read_frame(c->format, c->packet) < 0) {
    c->demuxEnded = true;
    if (c->audio != nullptr) c->audio->EndOfStream();
    return false;
  }
  if (c->packet->stream_index == c->stream) {
    AVPacket* queued = av_packet_alloc();
    if (queued != nullptr) {
      av_packet_move_ref(queued, c->packet);
      c->videoPackets.push_back(queued);
    }
  } else if (c->audio != nullptr && c->packet->stream_index == c->audio->streamIndex()) {
    c->audio->Decode(c->packet);
  }
  av_packet_unref(c->packet);
  return true;
}

bool ReadForSound(void* clip) { return ReadPacket(static_cast<Clip*>(clip), true); }

// The next decoded frame into c->pending; false at the end or on a damaged stream.
bool DecodeNext(Clip* c) {
  for (;;) {
    int r = avcodec_receive_frame(c->codec, c->pending);
    if (r == 0) return true;
    if (r != AVERROR(EAGAIN)) return false;
    if (c->drained) return false;
    if (c->videoPackets.empty() && !ReadPacket(c, false)) {
      if (!c->demuxEnded) continue;
      c->drained = true;
      if (avcodec_send_packet(c->codec, nullptr) < 0) return false;
      continue;
    }
    if (c->videoPackets.empty()) continue;
    AVPacket* next = c->videoPackets.front();
    c->videoPackets.pop_front();
    int sent = avcodec_send_packet(c->codec, next);
    av_packet_free(&next);
    // A damaged packet is skipped; the next one may decode.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) return false;
  }
}

double FrameTime(const Clip* c, const AVFrame* f) {
  int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  if (pts == AV_NOPTS_VALUE) return 0;
  return static_cast<double>(pts - c->startPts) * c->timeBase;
}

double PositionOf(const Clip* c) {
  if (!c->shown) return 0;
  if (!c->playing) return c->origin;
  return c->origin + static_cast<uint32_t>(Now() - c->startTick) / 1000.0;
}

// The pending frame into the texture, then the render function told.
void Show(Clip* c) {
  AVFrame* f = c->pending;
  c->hasPending = false;
  if (c->texture == nullptr) return;
  if (f->width != c->width || f->height != c->height || f->format < 0) return;
  c->sws = sws_getCachedContext(c->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), c->width,
                                c->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
  if (c->sws == nullptr) return;
  D3DLOCKED_RECT locked;
  if (c->texture->LockRect(0, &locked, nullptr, 0) < 0) return;
  uint8_t* planes[4] = {static_cast<uint8_t*>(locked.pBits), nullptr, nullptr, nullptr};
  int strides[4] = {locked.Pitch, 0, 0, 0};
  sws_scale(c->sws, f->data, f->linesize, 0, f->height, planes, strides);
  c->texture->UnlockRect(0);
  if (c->render != nullptr) c->render(c->texture, c->width, c->height, 1.0f, 1.0f);
}

// Shows every frame that is due by now.
void UpdatePicture(Clip* c) {
  if (!c->playing) return;
  if (!c->shown) {
    // The first frame at or after the sought position (the last one when none is).
    bool any = false;
    while (c->hasPending || DecodeNext(c)) {
      c->hasPending = true;
      any = true;
      if (FrameTime(c, c->pending) + 1e-6 >= c->seekTarget) break;
      c->hasPending = false;
      av_frame_unref(c->pending);
    }
    if (!any) {
      c->ended = true;
      return;
    }
    c->hasPending = true;
    Show(c);
    c->shown = true;
    c->origin = c->seekTarget;
    c->startTick = Now();
  }
  while (!c->ended) {
    if (!c->hasPending) {
      if (!DecodeNext(c)) {
        c->ended = true;
        break;
      }
      c->hasPending = true;
    }
    if (FrameTime(c, c->pending) > PositionOf(c)) break;
    Show(c);
  }
}

// The picture brought up to date, then the sound topped up to match it.
void Update(Clip* c) {
  UpdatePicture(c);
  if (c->audio != nullptr && c->playing && c->shown) c->audio->TopUp(PositionOf(c), ReadForSound, c);
}

void Rewind(Clip* c, double to) {
  av_seek_frame(c->format, c->stream, c->startPts, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(c->codec);
  FreeQueuedPackets(c);
  c->demuxEnded = false;
  c->hasPending = false;
  c->drained = false;
  c->ended = false;
  c->shown = false;
  c->seekTarget = to < 0 ? 0 : to;
  c->origin = c->seekTarget;
  if (c->audio != nullptr) c->audio->Flush(c->seekTarget);
}

std::string Utf8(const char16_t* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) {
    uint32_t u = *s;
    if (u >= 0xD800 && u <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(s[1]) - 0xDC00);
      ++s;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void MovieTexture_SetClock(uint32_t (*clock)()) { host_clock = clock; }

__attribute__((visibility("default"))) void MovieTexture_SetSound(kirto::platform::IDirectSound8* device) {
  if (device == sound_device) return;
  if (device != nullptr) device->AddRef();
  // Buffers of the old device go before the reference that keeps it.
  for (Clip* c : live_clips)
    if (c->audio != nullptr) c->audio->SetDevice(device);
  if (sound_device != nullptr) sound_device->Release();
  sound_device = device;
}

__attribute__((visibility("default"))) void* MovieTexture_Create(IDirect3DDevice9* device, const char16_t* path, int) {
  std::string native = Utf8(path);
  if (native.empty()) return nullptr;
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  return OpenClip(device, fd, 0, st.st_size);
}

__attribute__((visibility("default"))) void* MovieTexture_CreateByHandle(IDirect3DDevice9* device, const char16_t*,
                                                                         void* file_view, unsigned long offset, int) {
  const MovieTextureFileView* view = static_cast<const MovieTextureFileView*>(file_view);
  if (view == nullptr || view->descriptor < 0 || view->size <= 0) return nullptr;
  struct stat st;
  if (fstat(view->descriptor, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // The entry must lie inside the file as it is now.
  if (offset > static_cast<unsigned long>(st.st_size) || view->size > st.st_size - static_cast<int64_t>(offset))
    return nullptr;
  int fd = fcntl(view->descriptor, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return OpenClip(device, fd, static_cast<int64_t>(offset), view->size);
}

__attribute__((visibility("default"))) IDirect3DTexture9* MovieTexture_ReferenceTexture(void* clip) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr) return nullptr;
  Update(c);
  return c->shown ? c->texture : nullptr;
}

// The texture is managed: a device reset keeps it.
__attribute__((visibility("default"))) void MovieTexture_PreRestore(void*, IDirect3DDevice9*) {}
__attribute__((visibility("default"))) bool MovieTexture_Restore(void* clip, IDirect3DDevice9*) {
  return clip != nullptr;
}

__attribute__((visibility("default"))) void MovieTexture_Destroy(void* clip) { FreeClip(static_cast<Clip*>(clip)); }

__attribute__((visibility("default"))) void MovieTexture_Play(void* clip) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr || c->playing) return;
  c->playing = true;
  c->startTick = Now();
  Update(c);
}

__attribute__((visibility("default"))) void MovieTexture_Stop(void* clip) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr || !c->playing) return;
  c->origin = PositionOf(c);
  c->playing = false;
  if (c->audio != nullptr) c->audio->Stop();
}

__attribute__((visibility("default"))) void MovieTexture_Pause(void* clip) { MovieTexture_Stop(clip); }

__attribute__((visibility("default"))) double MovieTexture_GetPosition(void* clip) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr) return 0;
  Update(c);
  return PositionOf(c);
}

__attribute__((visibility("default"))) void MovieTexture_SetPosition(void* clip, double position) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr || !std::isfinite(position)) return;
  // Resuming where a stop left the clip needs no seek.
  if (c->shown && !c->playing && position == c->origin) return;
  Rewind(c, position);
  if (c->playing) Update(c);
}

__attribute__((visibility("default"))) void MovieTexture_SetSpeed(void*, double) {}

__attribute__((visibility("default"))) void MovieTexture_SetVolume(void* clip, int volume) {
  Clip* c = static_cast<Clip*>(clip);
  if (c != nullptr && c->audio != nullptr) c->audio->SetVolume(volume);
}

__attribute__((visibility("default"))) bool MovieTexture_IsPlaying(void* clip) {
  Clip* c = static_cast<Clip*>(clip);
  return c != nullptr && c->playing && !c->ended;
}

__attribute__((visibility("default"))) void MovieTexture_SetRenderFunction(void* clip, MovieRenderFunction f) {
  if (clip != nullptr) static_cast<Clip*>(clip)->render = f;
}

__attribute__((visibility("default"))) void MovieTexture_GetInfo(void* clip, MOVIECREATEINFO* info) {
  Clip* c = static_cast<Clip*>(clip);
  if (c == nullptr || info == nullptr) return;
  info->width = static_cast<float>(c->width);
  info->height = static_cast<float>(c->height);
  info->scaleU = 1.0f;
  info->scaleV = 1.0f;
  info->length = c->length;
}

}  // extern "C"
