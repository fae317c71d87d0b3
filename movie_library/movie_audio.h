// A clip's sound: its first audio stream decoded and converted to 44,100 Hz 16-bit stereo,
// played through a secondary buffer of the player's sound device. Everything runs on the
// caller's thread (the main thread): the buffer is topped up only when the clip is asked
// for a position or a texture, so the buffer is laid out to survive a caller that stops
// calling (see TopUp).
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "platform/dsound.h"

namespace movielib {

class MovieAudio {
 public:
  // Reads more of the clip (one packet of any stream); false when nothing more can be read
  // now.
  using ReadMore = bool (*)(void* clip);

  MovieAudio() = default;
  MovieAudio(const MovieAudio&) = delete;
  MovieAudio& operator=(const MovieAudio&) = delete;
  ~MovieAudio();

  // The decoder and converter for the stream; `origin` is the clip's time 0 in seconds of
  // the stream's clock (the picture's first time). False when FFmpeg cannot decode it: the
  // clip then plays its picture silent.
  bool Open(const AVStream* stream, double origin);
  int streamIndex() const { return stream_; }

  // The device to play through (null: none). The buffer of an earlier device is released;
  // a buffer that cannot be made leaves the clip silent.
  void SetDevice(kirto::platform::IDirectSound8* device);
  // Hundredths of a decibel; kept for a buffer made later.
  void SetVolume(int volume);

  // A packet of the stream; ignored while there is no buffer to play it, so that nothing
  // piles up.
  void Decode(const AVPacket* packet);
  // The stream has no more packets: the decoder gives what it holds.
  void EndOfStream();
  // A seek: whatever was decoded or written is dropped; sound resumes at `position`
  // (seconds of clip time).
  void Flush(double position);
  // Stops the buffer where it is; the next TopUp starts it again from the clip position.
  void Stop();

  // Called while the clip plays, with its position in seconds: brings the buffer in step
  // with the position when it has strayed, and writes the sound due over the next part of a
  // second ahead of the play cursor, asking `read` for packets while it lacks them.
  void TopUp(double position, ReadMore read, void* clip);

 private:
  void Convert(const AVFrame* frame);
  void Append(int64_t first, const int16_t* samples, int64_t frames);
  void DropBefore(int64_t frame);
  int64_t PcmEnd() const { return pcm_start_ + PcmFrames(); }
  int64_t PcmFrames() const { return static_cast<int64_t>(pcm_.size() / 2 - pcm_head_); }
  void Reanchor(int64_t due);
  bool Rebase();
  void Write(int64_t upto);

  int stream_ = -1;
  double time_base_ = 0;
  double origin_ = 0;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<int16_t> convert_;

  // The decoded sound not yet played: stereo frames from clip frame pcm_start_ on
  // (pcm_head_ frames at the front are spent).
  std::vector<int16_t> pcm_;
  size_t pcm_head_ = 0;
  int64_t pcm_start_ = 0;
  int64_t next_frame_ = 0;   // the clip frame of the next converted sample
  bool need_start_ = true;   // the next decoded frame's time places it
  int64_t floor_ = 0;        // frames before this are not needed any more
  bool stream_ended_ = false;

  kirto::platform::IDirectSoundBuffer* buffer_ = nullptr;
  int volume_ = 0;
  bool anchored_ = false;
  int64_t base_ = 0;  // the clip frame at buffer frame 0
  int64_t head_ = 0;  // buffer frames written; everything from here to the end is silence
};

}  // namespace movielib
