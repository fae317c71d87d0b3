// Opening an entry of a pack: the pack's tables are read once and its names indexed, so an
// open costs the same in a pack of 10 entries as in one of 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/startup.h"
#include "files/archive_index.h"
#include "files/data_file.h"
#include "files/loose_file_index.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/pack_writer.h"

namespace {

std::string EntryName(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "ev%05d.epa", i);
  return name;
}

// One game folder for the whole run: "p10.dat" and "p10000.dat" as default packs, and
// "l10.dat" and "l10000.dat" listed by "archive.ini" (their names prefixed "l").
kirto::fixture::GameFolder& Game() {
  static auto game = [] {
    auto folder = std::make_unique<kirto::fixture::GameFolder>();
    for (int count : {10, 10000}) {
      std::vector<kirto::fixture::PackFileEntry> entries, listed;
      for (int i = 0; i < count; ++i) {
        entries.push_back({EntryName(i), std::string(64, static_cast<char>('a' + i % 26))});
        listed.push_back({"l" + EntryName(i), std::string(64, 'l')});
      }
      kirto::fixture::WritePack(*folder, "p" + std::to_string(count) + ".dat", entries);
      kirto::fixture::WritePack(*folder, "l" + std::to_string(count) + ".dat", listed);
    }
    kirto::fixture::WriteArchiveIni(*folder, {"l10.dat", "l10000.dat"});
    std::filesystem::current_path(folder->path());
    std::strcpy(kirto::ExeFolder, ".\\");
    kirto::InitFileLock();
    kirto::CreateLooseFileIndex();
    for (const char* f : {"graph", "se", "voice", "bgm"}) kirto::AddLooseFolder(f);
    kirto::LoadArchiveIndex();
    return folder;
  }();
  return *game;
}

// Opens every entry in turn (as the loaders do: a loose path under "graph" first), reads a
// few bytes and closes it.
void OpenEntries(benchmark::State& state, const std::string& prefix, const char* pack) {
  Game();
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(".\\graph\\" + prefix + EntryName(i));
  int i = 0;
  char buffer[16];
  for (auto _ : state) {
    kirto::OpenFileRecord* r = kirto::OpenDataFile(paths[static_cast<size_t>(i)].c_str(), pack);
    if (r == nullptr) {
      state.SkipWithError("entry not found");
      break;
    }
    kirto::ReadDataFileBytes(r, buffer, sizeof(buffer));
    benchmark::DoNotOptimize(buffer);
    kirto::CloseDataFile(r);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenDefaultPackEntry(benchmark::State& state) {
  std::string pack = "p" + std::to_string(state.range(0)) + ".dat";
  OpenEntries(state, "", pack.c_str());
}
BENCHMARK(BM_OpenDefaultPackEntry)->Arg(10)->Arg(10000);

void BM_OpenListedPackEntry(benchmark::State& state) { OpenEntries(state, "l", "archive.dat"); }
BENCHMARK(BM_OpenListedPackEntry)->Arg(10)->Arg(10000);

}  // namespace
