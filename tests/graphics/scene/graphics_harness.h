// In-process tests of the graphic cache and definitions: a fresh game folder made the
// working folder (ExeFolder ".\" as start-up sets it, the save folder inside it), and
// textures kept in memory so that tiles can be checked texel by texel.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/startup.h"
#include "files/data_file.h"
#include "fixture/game_folder.h"
#include "graphics/scene/graphic_cache.h"
#include "support/player_state.h"

namespace kirto::graphics_testing {

struct MemoryTexture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> texels;
  int uploads = 0;
};

// The memory device: counts, the live textures, and a creation that can be made to fail.
struct MemoryDevice {
  std::set<MemoryTexture*> live;
  int created = 0;
  int released = 0;
  int uploads = 0;
  int failAfter = -1;  // creations left before they fail; -1 never
  int32_t mode = 0;

  static MemoryDevice& Get() {
    static MemoryDevice d;
    return d;
  }
  static CacheTexture Create(int32_t w, int32_t h) {
    MemoryDevice& d = Get();
    if (d.failAfter == 0) return nullptr;
    if (d.failAfter > 0) d.failAfter--;
    auto* t = new MemoryTexture;
    t->width = w;
    t->height = h;
    t->texels.assign(static_cast<size_t>(w) * h, 0xDEADBEEF);
    d.live.insert(t);
    d.created++;
    return t;
  }
  static GraphicTextureHooks Hooks() {
    GraphicTextureHooks h;
    h.createSquareTexture = [](int32_t n) { return Create(n, n); };
    h.createRenderTargetTexture = [](int32_t w, int32_t h2) { return Create(w, h2); };
    h.uploadPixels = [](const uint32_t* pixels, CacheTexture texture, const Rect& r, int32_t rowBytes) {
      auto* t = static_cast<MemoryTexture*>(texture);
      EXPECT_TRUE(Get().live.count(t)) << "upload into a released texture";
      EXPECT_LE(r.right - r.left, t->width);
      EXPECT_LE(r.bottom - r.top, t->height);
      for (int32_t y = r.top; y < r.bottom; y++) {
        for (int32_t x = r.left; x < r.right; x++) {
          t->texels[static_cast<size_t>(y - r.top) * t->width + (x - r.left)] =
              pixels[static_cast<size_t>(y) * (rowBytes / 4) + x];
        }
      }
      t->uploads++;
      Get().uploads++;
      return 1;
    };
    h.releaseTexture = [](CacheTexture texture) {
      auto* t = static_cast<MemoryTexture*>(texture);
      EXPECT_TRUE(Get().live.erase(t)) << "texture released twice";
      delete t;
      Get().released++;
    };
    h.textureMode = [] { return Get().mode; };
    return h;
  }
  void Reset() {
    for (MemoryTexture* t : live) delete t;
    live.clear();
    created = released = uploads = 0;
    failAfter = -1;
    mode = 0;
  }
};

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState(".\\save\\");
    MemoryDevice::Get().Reset();
    SetGraphicTextureHooks(MemoryDevice::Hooks());
  }
  void TearDown() override {
    // Drop every entry (holders included) so that each test starts from an empty cache.
    if (GraphicManagerStarted()) ShutdownGraphicManager();
    InitGraphicManager();
    ShutdownGraphicManager();
    SetGraphicTextureHooks(GraphicTextureHooks{});
    MemoryDevice::Get().Reset();
    support::ResetGameFolderState();
    std::filesystem::current_path(previous_);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { game_.Write(name, bytes); }
  void Remove(const std::string& name) { std::filesystem::remove(game_.Resolve(name)); }

  fixture::GameFolder game_;

 private:
  std::filesystem::path previous_;
};

}  // namespace kirto::graphics_testing
