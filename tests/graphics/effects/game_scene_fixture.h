// The effects' scene tests run inside a game folder of their own: the working folder is the
// game's while a test runs, as the player's is, and the folder state read from it is fresh.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "fixture/game_folder.h"
#include "graphics/frame/scene_fixture.h"
#include "support/player_state.h"

namespace kirto::testscene {

class GameSceneTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState();
  }
  void TearDown() override {
    SceneTest::TearDown();
    std::filesystem::current_path(previous_);
  }

  fixture::GameFolder game_;
  std::filesystem::path previous_;
};

}  // namespace kirto::testscene
