// In-process sound tests: a fresh game folder made the working folder with ExeFolder ".\",
// and the tone measure the stream tests judge the output by.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/startup.h"
#include "files/archive_index.h"
#include "files/data_file.h"
#include "files/loose_file_index.h"
#include "files/pack_file.h"
#include "fixture/game_folder.h"
#include "platform/fs.h"

namespace kirto::testing {

class SoundFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    std::memset(ExeFolder, 0, sizeof(ExeFolder));
    std::strcpy(ExeFolder, ".\\");
    ForgetPackTables();
    platform::ForgetFolderListings();
    DestroyArchiveIndex();
    FreeLooseFileIndex();
  }
  void TearDown() override {
    DestroyArchiveIndex();
    FreeLooseFileIndex();
    ForgetPackTables();
    platform::ForgetFolderListings();
    std::filesystem::current_path(previous_);
  }

  fixture::GameFolder game_;

 private:
  std::filesystem::path previous_;
};

// The power of one frequency in a run of samples of one channel (Goertzel), normalised so
// that a full-scale sine gives about 0.25 and silence 0.
inline double TonePower(const int16_t* samples, size_t count, size_t stride, double frequency, int rate) {
  if (count == 0) return 0.0;
  double k = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double s = samples[i * stride] / 32768.0 + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return power / (static_cast<double>(count) * count);
}

// Which of the candidate frequencies is strongest in the run; -1 for silence.
inline int StrongestTone(const int16_t* samples, size_t count, size_t stride, const std::vector<double>& freqs,
                         int rate) {
  int best = -1;
  double best_power = 1e-4;
  for (size_t i = 0; i < freqs.size(); ++i) {
    double p = TonePower(samples, count, stride, freqs[i], rate);
    if (p > best_power) {
      best_power = p;
      best = static_cast<int>(i);
    }
  }
  return best;
}

inline double Rms(const int16_t* samples, size_t count, size_t stride) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i * stride]) * samples[i * stride];
  return std::sqrt(sum / count);
}

}  // namespace kirto::testing
