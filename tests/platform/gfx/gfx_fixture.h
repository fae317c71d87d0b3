// Helpers of the graphics device tests: a device without a window, textures made from
// pixel lists, quads in the player's vertex formats, and the state sets the player uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/gfx_test.h"

namespace kirto::platform::testgfx {

// The 32-byte pre-transformed vertex of format 0x1C4.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 32);

// Format 0x4C4: four coordinate pairs.
struct Quad4Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float uv[4][2];
};
static_assert(sizeof(Quad4Vertex) == 56);

constexpr DWORD kFvf1 = 0x1C4;
constexpr DWORD kFvf2 = 0x2C4;
constexpr DWORD kFvf4 = 0x4C4;

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline int ChannelOf(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
// The largest difference of one channel between two pixels.
int MaxChannelDiff(uint32_t a, uint32_t b);

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A device without a window with a back buffer of this size (X8R8G8B8).
  void MakeDevice(int width = 64, int height = 64, D3DFORMAT format = D3DFMT_X8R8G8B8);
  void ReleaseDevice();

  // A texture with these pixels (rows top-down) in the pool; default-pool textures are
  // filled through a system-memory texture and UpdateTexture.
  IDirect3DTexture9* MakeTexture(int width, int height, const std::vector<uint32_t>& pixels,
                                 D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0, D3DFORMAT format = D3DFMT_A8R8G8B8);
  IDirect3DTexture9* MakeSolidTexture(int width, int height, uint32_t colour, D3DPOOL pool = D3DPOOL_MANAGED);
  // The rectangle of a lockable texture's level 0 written in one colour.
  void WriteRect(IDirect3DTexture9* t, const RECT& r, uint32_t colour) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    for (int y = 0; y < r.bottom - r.top; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
      for (int x = 0; x < r.right - r.left; ++x) row[x] = colour;
    }
    t->UnlockRect(0);
  }

  // The states of the player's blend key 0 (SRCALPHA, INVSRCALPHA, MODULATE of diffuse and
  // texture on stage 0, linear filtering, clamp), applied to a fresh device.
  void ApplyDefaultStates();
  void SetBlend(DWORD src, DWORD dest);
  void SetStage0(DWORD colorop, DWORD colorarg1, DWORD colorarg2, DWORD alphaop, DWORD alphaarg1, DWORD alphaarg2);
  void SetFilter(DWORD filter, int sampler = 0);
  void SetAddress(DWORD mode, int sampler = 0);

  // A quad drawn as a strip TL, TR, BL, BR from corners (x0, y0)-(x1, y1) with texture
  // coordinates (u0, v0)-(u1, v1).
  void DrawQuad(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1);
  void DrawQuadColours(float x0, float y0, float x1, float y1, const uint32_t corners[4]);
  // A sprite the way the player draws one: its top-left at (x, y), corners at
  // position + corner - 0.5, texture coordinates 0 to 1.
  void DrawSprite(float x, float y, float width, float height, uint32_t colour = 0xFFFFFFFF);
  void DrawStrip(const std::vector<QuadVertex>& vertices);

  std::vector<uint32_t> BackBuffer();
  uint32_t Pixel(int x, int y);

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The quad of a full texture placed with its top-left corner at (x, y), rotated by angle
// (radians) about (cx, cy), in strip order.
std::vector<QuadVertex> RotatedQuad(float x, float y, float w, float h, float cx, float cy, float angle,
                                    uint32_t colour = 0xFFFFFFFF);

}  // namespace kirto::platform::testgfx
