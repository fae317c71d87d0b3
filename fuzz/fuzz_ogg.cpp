// Any bytes as a music source: the Ogg readers (a piece of three parts, a list) and the
// stream's WAV path, each decoding a few blocks.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/game_folder.h"
#include "sound/ogg_reader.h"
#include "sound/sound_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The player reads its data relative to the game folder; the fuzzer's own corpus paths
  // are relative to where it was started, so the folder is entered for each input only.
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("kirto_fuzz_ogg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d / "bgm");
    std::strcpy(kirto::ExeFolder, ".\\");
    return d;
  }();
  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    std::ofstream out("bgm/f.ogg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static std::vector<uint8_t> buffer(1 << 20);

  kirto::COggReader reader;
  if (reader.Open("bgm\\f.ogg", "bgm\\f.ogg", "bgm\\f.ogg", nullptr)) {
    reader.loop_count = 2;
    reader.EstimatedBytes();
    reader.DurationMs();
    for (int i = 0; i < 8 && reader.Read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0; ++i) {
    }
  }
  const char* paths[] = {"bgm\\f.ogg", "bgm\\f.ogg"};
  kirto::COggListReader list;
  if (list.Open(paths, 2, nullptr)) {
    for (int i = 0; i < 4 && list.Read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0; ++i) {
    }
  }

  // The same bytes as a stream source, Ogg or WAV, looping.
  kirto::SoundStream stream;
  stream.staging.assign(kirto::kStagingBytes, 0);
  if (kirto::OpenSoundSource(&stream, "f", true, true)) {
    for (int i = 0; i < 3; ++i) kirto::DecodeNextBlock(&stream);
  }
  kirto::CloseSoundSource(&stream);
  std::filesystem::current_path(start);
  return 0;
}
