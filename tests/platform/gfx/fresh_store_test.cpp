// Fresh pixel stores: every new texture or surface reads empty, also where the memory of a
// released one of that size is handed out again, and a first fill to the empty pixel (a
// clear a store already holds) still leaves later fills to other values in effect.
#include <algorithm>

#include "platform/gfx/gfx_fixture.h"

namespace kirto::platform::testgfx {
namespace {

class FreshStoreTest : public GfxTest {
 protected:
  static std::vector<uint32_t> ReadLevel(IDirect3DTexture9* t) { return gfxtest::ReadTextureLevel(t); }
  static bool All(const std::vector<uint32_t>& p, uint32_t v) {
    return !p.empty() && std::all_of(p.begin(), p.end(), [v](uint32_t x) { return x == v; });
  }
};

TEST_F(FreshStoreTest, ATextureMadeWhereAReleasedOneWasReadsEmpty) {
  MakeDevice();
  // Sizes below and above the point where stores become pages of their own.
  for (int size : {16, 128, 512, 1024}) {
    for (int round = 0; round < 3; ++round) {
      IDirect3DTexture9* t = MakeSolidTexture(size, size, 0xFF8040C0u, D3DPOOL_SYSTEMMEM);
      ASSERT_NE(t, nullptr) << size;
      ASSERT_TRUE(All(ReadLevel(t), 0xFF8040C0u)) << size;
      t->Release();
      IDirect3DTexture9* fresh = nullptr;
      ASSERT_EQ(device_->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &fresh, nullptr), D3D_OK);
      EXPECT_TRUE(All(ReadLevel(fresh), 0u)) << size << " round " << round;
      fresh->Release();
    }
  }
}

TEST_F(FreshStoreTest, AFillToTheEmptyPixelOfAFreshStoreAndFillsAfterItAllShow) {
  MakeDevice();
  struct Case {
    D3DFORMAT format;
    uint32_t empty;
  } cases[] = {{D3DFMT_A8R8G8B8, 0u}, {D3DFMT_X8R8G8B8, 0xFF000000u}};
  for (const Case& c : cases) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    const uint32_t fills[] = {0u, 0xFF112233u, 0u, 0u, 0x80445566u};
    for (uint32_t fill : fills) {
      ASSERT_EQ(device_->ColorFill(level, nullptr, fill), D3D_OK);
      const uint32_t want = fill == 0 ? c.empty : (c.format == D3DFMT_X8R8G8B8 ? fill | 0xFF000000u : fill);
      EXPECT_TRUE(All(ReadLevel(rt), want)) << c.format << " fill " << std::hex << fill;
    }
    level->Release();
    rt->Release();
  }
}

}  // namespace
}  // namespace kirto::platform::testgfx
