// Decoding a piece of Ogg Vorbis music through our reader against vorbisfile's ov_read
// alone on the same file. Both decode the whole ten seconds (44,100 Hz stereo) per
// iteration, opening included, in the stream's refill segments. The reader's time must
// stay within 10 % of the bare decoder's: the ratio is
// BM_OggReader / BM_OvReadAlone.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/startup.h"
#include "files/data_file.h"
#include "fixture/game_folder.h"
#include "fixture/ogg_files.h"
#include "sound/ogg_reader.h"
#include "sound/sound_stream.h"

namespace {

constexpr double kSeconds = 10.0;
constexpr int64_t kPieceBytes = static_cast<int64_t>(kSeconds * 44100) * 4;

// One game folder for the run, the working folder, with the piece as a loose file.
kirto::fixture::GameFolder& Game() {
  static auto game = [] {
    auto folder = std::make_unique<kirto::fixture::GameFolder>();
    folder->Write("bgm/piece.ogg", kirto::fixture::OggTone(440, kSeconds, 44100, 2));
    std::filesystem::current_path(folder->path());
    std::strcpy(kirto::ExeFolder, ".\\");
    return folder;
  }();
  return *game;
}

void BM_OggReader(benchmark::State& state) {
  Game();
  std::vector<char> segment(kirto::kSegmentBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    kirto::COggReader reader;
    if (!reader.Open(nullptr, "bgm\\piece.ogg", nullptr, "BGM.dat")) {
      state.SkipWithError("the piece does not open");
      break;
    }
    int32_t got;
    do {
      got = reader.Read(segment.data(), static_cast<int32_t>(segment.size()));
      bytes += got;
    } while (got == static_cast<int32_t>(segment.size()));
    benchmark::DoNotOptimize(segment.data());
  }
  if (bytes < kPieceBytes * static_cast<int64_t>(state.iterations()) * 99 / 100) state.SkipWithError("short read");
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OggReader)->Unit(benchmark::kMillisecond);

void BM_OvReadAlone(benchmark::State& state) {
  Game();
  std::vector<char> segment(kirto::kSegmentBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen("bgm/piece.ogg", &vf) != 0) {
      state.SkipWithError("the piece does not open");
      break;
    }
    // Segment by segment too, so both write the same memory.
    int section = 0;
    size_t filled = 0;
    for (;;) {
      long got = ov_read(&vf, segment.data() + filled, static_cast<int>(segment.size() - filled), 0, 2, 1, &section);
      if (got <= 0) break;
      bytes += got;
      filled += static_cast<size_t>(got);
      if (filled == segment.size()) filled = 0;
    }
    benchmark::DoNotOptimize(segment.data());
    ov_clear(&vf);
  }
  if (bytes < kPieceBytes * static_cast<int64_t>(state.iterations()) * 99 / 100) state.SkipWithError("short read");
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OvReadAlone)->Unit(benchmark::kMillisecond);

}  // namespace
