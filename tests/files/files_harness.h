// In-process tests of the data-file layer: a fresh game folder made the working folder,
// with ExeFolder ".\" as start-up sets it, and the indexes built as start-up builds them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/startup.h"
#include "files/archive_index.h"
#include "files/data_file.h"
#include "files/loose_file_index.h"
#include "files/pack_file.h"
#include "fixture/game_folder.h"
#include "platform/fs.h"
#include "support/player_state.h"

namespace kirto::testing {

class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState();
  }
  void TearDown() override {
    support::ResetGameFolderState();
    std::filesystem::current_path(previous_);
  }

  // Start-up steps 7 and 8: the loose-file index of the four data folders, then the
  // archive index.
  void BuildIndexes() {
    InitFileLock();
    CreateLooseFileIndex();
    for (const char* f : {"graph", "se", "voice", "bgm"}) AddLooseFolder(f);
    LoadArchiveIndex();
  }

  // The whole file as OpenDataFile finds it, or "<none>".
  static std::string OpenAndRead(const char* path, const char* pack) {
    OpenFileRecord* r = OpenDataFile(path, pack);
    if (r == nullptr) return "<none>";
    std::string bytes(static_cast<size_t>(GetDataFileSize(r)), '\0');
    int ok = ReadDataFile(r, bytes.data());
    CloseDataFile(r);
    return ok ? bytes : "<read failed>";
  }

  fixture::GameFolder game_;

 private:
  std::filesystem::path previous_;
};

}  // namespace kirto::testing
