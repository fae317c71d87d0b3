// The buffer is not a looping ring: a looping ring that is only written when the main thread
// calls replays its last written sound once per lap while that thread stalls. Instead the
// buffer plays once, half a second long, and stops by itself at its end. Sound is written
// at most 0.2 s ahead of the play cursor and everything past what is written is silence;
// when a top-up finds the cursor in the second half, the unplayed part moves to the front
// and the cursor with it. A stalled main thread therefore hears what was written last, then
// silence, then the buffer stops; the next top-up starts it in step with the clip again.
#include "movie_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace movielib {

using kirto::platform::DS_OK;
using kirto::platform::DWORD;

namespace {

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;             // 16-bit stereo
constexpr int64_t kBufferFrames = 22050;   // 0.5 s
constexpr int64_t kRebaseAt = kBufferFrames / 2;
constexpr int64_t kLead = 8820;            // 0.2 s written ahead of the cursor
constexpr int64_t kTolerance = 2646;       // 60 ms: beyond it the sound is put back in step
constexpr int64_t kMaxPcmFrames = 4 * kRate;
constexpr int64_t kMaxConvertFrames = 2 * kRate;
constexpr int kMinSourceRate = 1000;
constexpr int kMaxSourceRate = 384000;
constexpr int kMaxSourceChannels = 16;
// Times outside this many seconds are damage; they are not turned into frame numbers.
constexpr double kMaxSeconds = 24.0 * 3600.0;

}  // namespace

MovieAudio::~MovieAudio() {
  if (buffer_ != nullptr) buffer_->Release();
  av_frame_free(&frame_);
  swr_free(&swr_);
  avcodec_free_context(&codec_);
}

bool MovieAudio::Open(const AVStream* stream, double origin) {
  if (stream == nullptr || stream->time_base.num <= 0 || stream->time_base.den <= 0) return false;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (decoder == nullptr) return false;
  codec_ = avcodec_alloc_context3(decoder);
  if (codec_ == nullptr || avcodec_parameters_to_context(codec_, stream->codecpar) < 0) return false;
  if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
  // Rates and channel counts no clip has: the converter would size its filters by them.
  if (codec_->sample_rate < kMinSourceRate || codec_->sample_rate > kMaxSourceRate) return false;
  if (codec_->ch_layout.nb_channels < 1 || codec_->ch_layout.nb_channels > kMaxSourceChannels) return false;
  if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    int channels = codec_->ch_layout.nb_channels;
    av_channel_layout_uninit(&codec_->ch_layout);
    av_channel_layout_default(&codec_->ch_layout, channels);
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, kRate, &codec_->ch_layout, codec_->sample_fmt,
                          codec_->sample_rate, 0, nullptr) < 0 ||
      swr_ == nullptr)
    return false;
  // Mono goes to both sides at its own level, as the player's mixer plays a mono sound,
  // rather than 3 dB down.
  const double both[2] = {1.0, 1.0};
  if (codec_->ch_layout.nb_channels == 1 && swr_set_matrix(swr_, both, 1) < 0) return false;
  if (swr_init(swr_) < 0) return false;
  frame_ = av_frame_alloc();
  if (frame_ == nullptr) return false;
  stream_ = stream->index;
  time_base_ = av_q2d(stream->time_base);
  origin_ = origin;
  return true;
}

void MovieAudio::SetDevice(kirto::platform::IDirectSound8* device) {
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
  anchored_ = false;
  // Packets were skipped while there was no buffer: decoding starts afresh from the next one.
  Flush(static_cast<double>(floor_) / kRate);
  if (device == nullptr || stream_ < 0) return;
  kirto::platform::WAVEFORMATEX format;
  format.wFormatTag = kirto::platform::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kRate;
  format.nAvgBytesPerSec = kRate * kFrameBytes;
  format.nBlockAlign = kFrameBytes;
  format.wBitsPerSample = 16;
  kirto::platform::DSBUFFERDESC desc;
  desc.dwFlags = kirto::platform::DSBCAPS_CTRLVOLUME | kirto::platform::DSBCAPS_GETCURRENTPOSITION2 |
                 kirto::platform::DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = static_cast<DWORD>(kBufferFrames * kFrameBytes);
  desc.lpwfxFormat = &format;
  if (device->CreateSoundBuffer(&desc, &buffer_, nullptr) != DS_OK) buffer_ = nullptr;
  SetVolume(volume_);
}

void MovieAudio::SetVolume(int volume) {
  volume_ = std::clamp(volume, static_cast<int>(kirto::platform::DSBVOLUME_MIN),
                       static_cast<int>(kirto::platform::DSBVOLUME_MAX));
  if (buffer_ != nullptr) buffer_->SetVolume(volume_);
}

void MovieAudio::Decode(const AVPacket* packet) {
  if (buffer_ == nullptr || codec_ == nullptr) return;
  int sent = avcodec_send_packet(codec_, packet);
  // A damaged packet is skipped; the next one may decode.
  if (sent < 0 && packet != nullptr) return;
  while (avcodec_receive_frame(codec_, frame_) == 0) {
    Convert(frame_);
    av_frame_unref(frame_);
  }
}

void MovieAudio::EndOfStream() {
  if (stream_ended_) return;
  stream_ended_ = true;
  Decode(nullptr);
}

void MovieAudio::Convert(const AVFrame* f) {
  if (f->nb_samples <= 0) return;
  if (need_start_) {
    int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    double at = pts != AV_NOPTS_VALUE ? static_cast<double>(pts) * time_base_ - origin_ : 0.0;
    if (!std::isfinite(at) || at < -kMaxSeconds || at > kMaxSeconds) at = 0.0;
    next_frame_ = std::llround(at * kRate);
    need_start_ = false;
  }
  int most = swr_get_out_samples(swr_, f->nb_samples);
  // A frame that would make more than a couple of seconds is damage; it is left out.
  if (most <= 0 || most > kMaxConvertFrames) return;
  convert_.resize(static_cast<size_t>(most) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(convert_.data())};
  int got = swr_convert(swr_, out, most, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (got <= 0) return;
  Append(next_frame_, convert_.data(), got);
  next_frame_ += got;
}

void MovieAudio::Append(int64_t first, const int16_t* samples, int64_t frames) {
  if (first < floor_) {
    int64_t skip = std::min(frames, floor_ - first);
    first += skip;
    samples += skip * 2;
    frames -= skip;
  }
  if (frames <= 0) return;
  if (PcmFrames() == 0) {
    pcm_.clear();
    pcm_head_ = 0;
    pcm_start_ = first;
  }
  int64_t end = PcmEnd();
  if (first < end) {  // overlap: the part already held wins
    int64_t skip = std::min(frames, end - first);
    first += skip;
    samples += skip * 2;
    frames -= skip;
    if (frames <= 0) return;
  }
  int64_t room = kMaxPcmFrames - PcmFrames();
  // A gap (a frame left out) is silence, as far as there is room for it.
  int64_t gap = std::min(first - end, room);
  if (gap < first - end) return;
  pcm_.insert(pcm_.end(), static_cast<size_t>(gap) * 2, 0);
  room -= gap;
  frames = std::min(frames, room);
  if (frames > 0) pcm_.insert(pcm_.end(), samples, samples + frames * 2);
}

void MovieAudio::DropBefore(int64_t frame) {
  floor_ = frame;
  int64_t drop = std::clamp<int64_t>(frame - pcm_start_, 0, PcmFrames());
  pcm_head_ += static_cast<size_t>(drop);
  pcm_start_ += drop;
  if (pcm_head_ > static_cast<size_t>(kRate) && pcm_head_ * 2 > pcm_.size() / 2) {
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(pcm_head_ * 2));
    pcm_head_ = 0;
  }
}

void MovieAudio::Flush(double position) {
  Stop();
  anchored_ = false;
  if (codec_ != nullptr) avcodec_flush_buffers(codec_);
  if (swr_ != nullptr) swr_init(swr_);  // drops what the converter holds
  pcm_.clear();
  pcm_head_ = 0;
  pcm_start_ = 0;
  need_start_ = true;
  stream_ended_ = false;
  floor_ = std::isfinite(position) && std::fabs(position) < kMaxSeconds ? std::llround(position * kRate) : 0;
}

void MovieAudio::Stop() {
  if (buffer_ != nullptr) buffer_->Stop();
}

// The buffer silent, the cursor at its start, and buffer frame 0 due at `due`.
void MovieAudio::Reanchor(int64_t due) {
  buffer_->Stop();
  void* part = nullptr;
  DWORD bytes = 0;
  if (buffer_->Lock(0, 0, &part, &bytes, nullptr, nullptr, kirto::platform::DSBLOCK_ENTIREBUFFER) == DS_OK) {
    std::memset(part, 0, bytes);
    buffer_->Unlock(part, bytes, nullptr, 0);
  }
  buffer_->SetCurrentPosition(0);
  base_ = due;
  head_ = 0;
  anchored_ = true;
}

// Moves the unplayed part of the buffer to its front, with the cursor. False when the
// buffer could not be read.
bool MovieAudio::Rebase() {
  buffer_->Stop();
  DWORD play = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != DS_OK) return false;
  int64_t cursor = std::min<int64_t>(play / kFrameBytes, kBufferFrames);
  head_ = std::max(head_, cursor);
  void* part = nullptr;
  DWORD bytes = 0;
  if (buffer_->Lock(0, 0, &part, &bytes, nullptr, nullptr, kirto::platform::DSBLOCK_ENTIREBUFFER) != DS_OK)
    return false;
  uint8_t* p = static_cast<uint8_t*>(part);
  size_t keep = static_cast<size_t>((head_ - cursor) * kFrameBytes);
  std::memmove(p, p + cursor * kFrameBytes, keep);
  std::memset(p + keep, 0, bytes - keep);
  buffer_->Unlock(part, bytes, nullptr, 0);
  buffer_->SetCurrentPosition(0);
  base_ += cursor;
  head_ -= cursor;
  return true;
}

// Writes the buffer from head_ on with what is decoded, up to buffer frame `upto`.
void MovieAudio::Write(int64_t upto) {
  int64_t from = base_ + head_;
  int64_t to = base_ + upto;
  if (PcmFrames() == 0) return;  // nothing yet: what follows is not known
  int64_t end = std::min(to, PcmEnd());
  if (end <= from) return;
  void* part = nullptr;
  DWORD bytes = 0;
  DWORD want = static_cast<DWORD>((end - from) * kFrameBytes);
  if (buffer_->Lock(static_cast<DWORD>(head_ * kFrameBytes), want, &part, &bytes, nullptr, nullptr, 0) != DS_OK)
    return;
  int16_t* out = static_cast<int16_t*>(part);
  int64_t frames = bytes / kFrameBytes;
  for (int64_t i = 0; i < frames; ++i) {
    int64_t s = from + i;
    if (s < pcm_start_) {
      out[i * 2] = out[i * 2 + 1] = 0;
    } else {
      size_t at = (pcm_head_ + static_cast<size_t>(s - pcm_start_)) * 2;
      out[i * 2] = pcm_[at];
      out[i * 2 + 1] = pcm_[at + 1];
    }
  }
  buffer_->Unlock(part, bytes, nullptr, 0);
  head_ += frames;
}

void MovieAudio::TopUp(double position, ReadMore read, void* clip) {
  if (buffer_ == nullptr || !std::isfinite(position) || std::fabs(position) > kMaxSeconds) return;
  DWORD play = 0, status = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != DS_OK || buffer_->GetStatus(&status) != DS_OK) return;
  int64_t cursor = play / kFrameBytes;
  int64_t due = std::llround(position * kRate);
  bool running = (status & kirto::platform::DSBSTATUS_PLAYING) != 0;
  // Stopped (by the player, or at the buffer's end after a stall) or out of step: the buffer
  // starts over at the frame the clip is at, skipping or leaving silence for the difference.
  if (!anchored_ || !running || std::llabs(base_ + cursor - due) > kTolerance) {
    Reanchor(due);
    cursor = 0;
    running = false;
  } else if (cursor >= kRebaseAt) {
    if (!Rebase()) return;
    cursor = 0;
    running = false;
  }
  head_ = std::max(head_, cursor);
  DropBefore(base_ + cursor);
  int64_t upto = std::min(cursor + kLead, kBufferFrames);
  while (PcmEnd() < base_ + upto && !(stream_ended_ && PcmFrames() == 0) && read(clip)) {
  }
  Write(upto);
  if (!running) buffer_->Play(0, 0, 0);
}

}  // namespace movielib
