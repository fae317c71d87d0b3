// Movie objects on the software device with the real movie library: a game folder as the
// working folder, the library in it, and clips of solid-colour MJPEG frames at 10 frames a
// second (so a frame lasts 100 ms of the virtual clock).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture/game_folder.h"
#include "fixture/movie_files.h"
#include "graphics/effects/game_scene_fixture.h"
#include "graphics/effects/movie.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_delete.h"
#include "support/player_state.h"

namespace kirto::testmovie {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class MovieObjectTest : public testscene::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    std::filesystem::copy_file(KIRTO_MOVIE_LIBRARY, game_.path() / "MovieTexture.so");
    LoadMovieLibrary(nullptr, 1);
    ASSERT_NE(GetMovieTextureApi().create, nullptr);
    game_.Write("movie/rgb.avi", fixture::WriteMovieClip(64, 48, {kRed, kGreen, kBlue}, 10));
  }
  void TearDown() override {
    // The objects go before the library, as at shutdown.
    DestroyAllObjects();
    UnloadMovieLibrary();
    GameSceneTest::TearDown();
  }
  // A movie object's definition at (100, 100), of the clip or (list) the movie list file.
  void Define(const std::string& name, const std::string& source, bool list = false, bool loop = false) {
    game_.Write("graph/" + name + ".def", std::string("layer = v_none\n") + (list ? "srclist = " : "src = ") +
                                              source + "\nxpos = 100\nypos = 100\n" + (loop ? "loop = 1\n" : ""));
  }
  // The colour at the middle of the movie object's picture in a newly drawn frame.
  uint32_t Shown() { return Frame()[124 * 1024 + 132] & 0xFFFFFF; }
  // Each channel within 16 of the colour (MJPEG is lossy).
  static bool Near(uint32_t a, uint32_t b) { return testscene::Near(a, b, 16); }
};

}  // namespace kirto::testmovie
