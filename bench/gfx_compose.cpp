// Composition speed of the software graphics device: a typical story frame (an opaque
// background, two alpha characters, a message window at alpha 0.8, the two outline passes
// of 60 glyphs, then their faces), at integer and at sub-pixel positions and on a 1920 x
// 1080 back buffer; and the pixel rate of each path on its own; and pixman compositing the
// same frame at both sizes. As the player draws them, the outlines of glyphs shown one
// texel a pixel are quads of their prepared outline pages, and scaled ones (1080) go
// through the four-texture shader.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/gfx_test.h"
#include "text/glyph_outline.h"

using namespace kirto::platform;

namespace {

constexpr int kGlyphs = 60;

struct Vertex1 {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
struct Vertex4 {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float uv[4][2];
};

const char* const kFourTextureShader =
    "ps_1_1 \ntex t0 \ntex t1 \ntex t2 \ntex t3 \nmov r0.rgb, v0 \nmov r0.a,   t0 \nmad_sat r0.a,   t1, v0, r0 \n"
    "mad_sat r0.a,   t2, v0, r0 \nmad_sat r0.a,   t3, v0, r0 \nmul r0.a, r0, v0 \n";

// A picture cut into textures of at most 256 x 256, as the graphic cache does.
struct Tiled {
  struct Tile {
    IDirect3DTexture9* texture;
    int x, y, w, h;
  };
  std::vector<Tile> tiles;
  int width = 0, height = 0;
};

class Scene {
 public:
  Scene(int width, int height) : width_(width), height_(height) {
    gfxtest::ResetKnobs();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp;
    pp.Windowed = TRUE;
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.EnableAutoDepthStencil = TRUE;
    d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &pp, &device_);
    ID3DXBuffer* code = nullptr;
    D3DXAssembleShader(kFourTextureShader, static_cast<UINT>(std::strlen(kFourTextureShader)), nullptr, nullptr, 0, &code,
                       nullptr);
    device_->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &glyph_shader_);
    code->Release();
    std::mt19937 rng(7);
    background_ = MakePicture(1024, 640, [&](int, int) { return 0xFF000000u | (rng() & 0xFFFFFF); });
    // A character: an opaque body in an ellipse, a soft edge, transparent around it.
    character_ = MakePicture(450, 620, [&](int x, int y) {
      double dx = (x - 225) / 200.0, dy = (y - 330) / 290.0;
      double r = std::sqrt(dx * dx + dy * dy);
      uint32_t a = r < 0.95 ? 255 : (r < 1.0 ? static_cast<uint32_t>((1.0 - r) * 20 * 255) : 0);
      return a << 24 | (rng() & 0xFFFFFF);
    });
    window_ = MakePicture(1000, 200, [&](int, int) { return 0xFF000000u | (rng() & 0x3F3F3F); });
    // A glyph page of 28-pixel cells with a border of 2, coverage as alpha over white: each
    // glyph a few strokes of 3 pixels with soft edges, as a rendered character has.
    std::vector<uint32_t> page(256 * 256, 0x00FFFFFF);
    for (int cell = 0; cell < 64; ++cell) {
      int cx = (cell % 8) * 32 + 2, cy = (cell / 8) * 32 + 2;
      for (int stroke = 0; stroke < 4; ++stroke) {
        bool across = (rng() & 1) != 0;
        int at = 3 + static_cast<int>(rng() % 20), from = static_cast<int>(rng() % 8), to = 20 + static_cast<int>(rng() % 8);
        for (int k = from; k < to; ++k) {
          for (int w = -1; w <= 3; ++w) {
            uint32_t a = (w == -1 || w == 3) ? 96 : 255;
            int x = across ? k : at + w, y = across ? at + w : k;
            uint32_t& p = page[(cy + y) * 256 + cx + x];
            p = std::max(p >> 24, a) << 24 | 0xFFFFFF;
          }
        }
      }
    }
    glyph_page_ = MakeTexture(256, 256, page.data(), 256);
    // Each cell's two outline passes, made once as the glyph atlas makes them.
    std::vector<uint32_t> passes[2] = {std::vector<uint32_t>(256 * 256, 0), std::vector<uint32_t>(256 * 256, 0)};
    const float diagonal = std::log(28.0f) / 3.0f;
    for (int cell = 0; cell < 64; ++cell) {
      const int x0 = (cell % 8) * 32, y0 = (cell / 8) * 32;
      kirto::PrepareGlyphOutline(page.data(), x0, y0, 32, 32, x0 / 256.0f, (x0 + 32) / 256.0f, y0 / 256.0f,
                                 (y0 + 32) / 256.0f, kirto::OutlineOffsetsOf(diagonal, 1.5f * diagonal),
                                 passes[0].data(), passes[1].data());
    }
    for (int k = 0; k < 2; ++k) outline_pages_[k] = MakeTexture(256, 256, passes[k].data(), 256);
  }

  ~Scene() {
    for (Tiled* p : {&background_, &character_, &window_})
      for (auto& t : p->tiles) t.texture->Release();
    glyph_page_->Release();
    for (IDirect3DTexture9* t : outline_pages_) t->Release();
    glyph_shader_->Release();
    device_->Release();
    d3d_->Release();
  }

  // One frame, composed and presented: scale s and offset (ox, oy) map the 1024 x 640
  // screen into the back buffer; dx, dy move the characters by a fraction of a pixel. The
  // characters sway a pixel a frame, so that no frame repeats the last one (the device
  // would neither compose nor present it again).
  void Compose(float s, float ox, float oy, float dx, float dy) {
    sway_ = (sway_ + 1) % 8;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device_->BeginScene();
    SpriteStates();
    DrawPicture(background_, 0, 0, 0xFFFFFFFF, s, ox, oy);
    DrawPicture(character_, 60 + sway_ + dx, 10 + dy, 0xFFFFFFFF, s, ox, oy);
    DrawPicture(character_, 520 - sway_ + dx, 15 + dy, 0xFFFFFFFF, s, ox, oy);
    DrawPicture(window_, 12, 430, 0xCCFFFFFF, s, ox, oy);
    DrawGlyphs(s, ox, oy, s == 1 && ox == 0 && oy == 0);
    device_->SetTexture(0, nullptr);
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
  }

  IDirect3DDevice9* device() { return device_; }
  Tiled& background() { return background_; }
  Tiled& character() { return character_; }

  void SpriteStates() {
    device_->SetPixelShader(nullptr);
    device_->SetFVF(0x1C4);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (DWORD st = 0; st < 4; ++st) {
      device_->SetTextureStageState(st, D3DTSS_COLOROP, st == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
      device_->SetTextureStageState(st, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
      device_->SetTextureStageState(st, D3DTSS_COLORARG2, D3DTA_TEXTURE);
      device_->SetTextureStageState(st, D3DTSS_ALPHAOP, st == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
      device_->SetTextureStageState(st, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
      device_->SetTextureStageState(st, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
      device_->SetSamplerState(st, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      device_->SetSamplerState(st, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      device_->SetSamplerState(st, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      device_->SetSamplerState(st, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
  }

  void DrawPicture(const Tiled& p, float x, float y, uint32_t colour, float s, float ox, float oy) {
    for (const auto& t : p.tiles) {
      float x0 = (x + t.x - 0.5f) * s + ox, y0 = (y + t.y - 0.5f) * s + oy;
      float x1 = (x + t.x + t.w - 0.5f) * s + ox, y1 = (y + t.y + t.h - 0.5f) * s + oy;
      float u1 = t.w / 256.0f, v1 = t.h / 256.0f;
      Vertex1 q[4] = {{x0, y0, 0, 1, colour, 0, 0, 0},
                      {x1, y0, 0, 1, colour, 0, u1, 0},
                      {x0, y1, 0, 1, colour, 0, 0, v1},
                      {x1, y1, 0, 1, colour, 0, u1, v1}};
      device_->SetTexture(0, t.texture);
      device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex1));
    }
  }

  // 60 glyphs in two lines: all outlines (two strips of four offset samples each, so 120
  // quads through the shader, or two quads of the prepared pages each), then all faces.
  void DrawGlyphs(float s, float ox, float oy, bool prepared) {
    const uint32_t outline = 0xFF302010;
    auto corners = [&](int i, float* x, float* y, float* u, float* v) { GlyphCorners(i, s, ox, oy, x, y, u, v); };
    if (prepared) {
      for (int i = 0; i < kGlyphs; ++i) {
        float x[4], y[4], u[4], v[4];
        corners(i, x, y, u, v);
        for (IDirect3DTexture9* page : outline_pages_) {
          Vertex1 q[4];
          for (int c = 0; c < 4; ++c) q[c] = Vertex1{x[c], y[c], 0, 1, outline, 0, u[c], v[c]};
          device_->SetTexture(0, page);
          device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex1));
        }
      }
      device_->SetTexture(0, glyph_page_);
      DrawFaces(s, ox, oy);
      return;
    }
    device_->SetPixelShader(glyph_shader_);
    device_->SetFVF(0x4C4);
    for (DWORD st = 0; st < 4; ++st) device_->SetTexture(st, glyph_page_);
    // The outline offsets of a 28-pixel glyph: ln(28) / 3 texels across, 1.5 times that along the axes.
    const float d = std::log(28.0f) / 3 / 256, a = 1.5f * d;
    const float diag[4][2] = {{-d, -d}, {d, -d}, {-d, d}, {d, d}};
    const float axial[4][2] = {{a, 0}, {-a, 0}, {0, a}, {0, -a}};
    for (int i = 0; i < kGlyphs; ++i) {
      float x[4], y[4], u[4], v[4];
      corners(i, x, y, u, v);
      for (const auto* offsets : {diag, axial}) {
        Vertex4 q[4];
        for (int c = 0; c < 4; ++c) {
          q[c] = Vertex4{x[c], y[c], 0, 1, outline, 0, {}};
          for (int t = 0; t < 4; ++t) {
            q[c].uv[t][0] = u[c] + offsets[t][0];
            q[c].uv[t][1] = v[c] + offsets[t][1];
          }
        }
        device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex4));
      }
    }
    for (DWORD st = 1; st < 4; ++st) device_->SetTexture(st, nullptr);
    device_->SetPixelShader(nullptr);
    device_->SetFVF(0x1C4);
    DrawFaces(s, ox, oy);
  }

  void DrawFaces(float s, float ox, float oy) {
    const uint32_t face = 0xFFFFFFFF;
    for (int i = 0; i < kGlyphs; ++i) {
      float x[4], y[4], u[4], v[4];
      GlyphCorners(i, s, ox, oy, x, y, u, v);
      Vertex1 q[4];
      for (int c = 0; c < 4; ++c) q[c] = Vertex1{x[c], y[c], 0, 1, face, 0, u[c], v[c]};
      device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex1));
    }
  }

 private:
  template <typename F>
  Tiled MakePicture(int w, int h, F pixel) {
    Tiled p;
    p.width = w;
    p.height = h;
    std::vector<uint32_t> px(256 * 256);
    for (int ty = 0; ty < h; ty += 256) {
      for (int tx = 0; tx < w; tx += 256) {
        int tw = std::min(256, w - tx), th = std::min(256, h - ty);
        std::fill(px.begin(), px.end(), 0u);
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x) px[y * 256 + x] = pixel(tx + x, ty + y);
        p.tiles.push_back({MakeTexture(256, 256, px.data(), 256), tx, ty, tw, th});
      }
    }
    return p;
  }

  IDirect3DTexture9* MakeTexture(int w, int h, const uint32_t* px, int pitch) {
    IDirect3DTexture9* t = nullptr;
    device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, px + y * pitch, w * 4u);
    t->UnlockRect(0);
    return t;
  }

  // Glyph i's quad: its corners in the back buffer and in its cell of the page.
  static void GlyphCorners(int i, float s, float ox, float oy, float* x, float* y, float* u, float* v) {
    int cell = i % 64;
    float gx = 40 + (i % 30) * 31.0f, gy = 450 + (i / 30) * 40.0f;
    float cu = (cell % 8) * 32 / 256.0f, cv = (cell / 8) * 32 / 256.0f;
    const float k[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int c = 0; c < 4; ++c) {
      x[c] = (gx - 2 + k[c][0] * 32 - 0.5f) * s + ox;
      y[c] = (gy - 2 + k[c][1] * 32 - 0.5f) * s + oy;
      u[c] = cu + k[c][0] * 32 / 256.0f;
      v[c] = cv + k[c][1] * 32 / 256.0f;
    }
  }

  int width_, height_;
  int sway_ = 0;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DPixelShader9* glyph_shader_ = nullptr;
  Tiled background_, character_, window_;
  IDirect3DTexture9* glyph_page_ = nullptr;
  IDirect3DTexture9* outline_pages_[2] = {};
};

// Pixels the story frame draws (every quad's area in the back buffer).
double FramePixels(float s) {
  double logical = 1024.0 * 640 + 2 * 450.0 * 620 + 1000.0 * 200 + kGlyphs * 3 * 32.0 * 32;
  return logical * s * s;
}

void Report(benchmark::State& state, double pixels_per_iteration) {
  state.counters["pixels/s"] =
      benchmark::Counter(pixels_per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StoryFrame(benchmark::State& state) {
  Scene scene(1024, 640);
  for (auto _ : state) scene.Compose(1, 0, 0, 0, 0);
  Report(state, FramePixels(1));
}
BENCHMARK(BM_StoryFrame)->Unit(benchmark::kMillisecond);

void BM_StoryFrameSubPixel(benchmark::State& state) {
  Scene scene(1024, 640);
  for (auto _ : state) scene.Compose(1, 0, 0, 0.37f, 0.61f);
  Report(state, FramePixels(1));
}
BENCHMARK(BM_StoryFrameSubPixel)->Unit(benchmark::kMillisecond);

// Full screen on a 1920 x 1080 desktop: the picture scaled by 1.6875 at offset (96, 0).
void BM_StoryFrame1080(benchmark::State& state) {
  Scene scene(1920, 1080);
  for (auto _ : state) scene.Compose(1.6875f, 96, 0, 0, 0);
  Report(state, FramePixels(1.6875f));
}
BENCHMARK(BM_StoryFrame1080)->Unit(benchmark::kMillisecond);

// The same frame with the fast paths off: what the general path costs.
void BM_StoryFrameGeneralPath(benchmark::State& state) {
  Scene scene(1024, 640);
  gfxtest::Knobs().fast_paths = false;
  for (auto _ : state) scene.Compose(1, 0, 0, 0, 0);
  gfxtest::Knobs().fast_paths = true;
  Report(state, FramePixels(1));
}
BENCHMARK(BM_StoryFrameGeneralPath)->Unit(benchmark::kMillisecond);

// One path at a time, by what the draw is.
enum Path { kRowCopy, kRowBlend, kFaded, kSubPixel, kScaled, kRotated, kGlyphRun };

void BM_Path(benchmark::State& state) {
  Path path = static_cast<Path>(state.range(0));
  Scene scene(1024, 640);
  scene.SpriteStates();
  const Tiled& picture = path == kRowCopy ? scene.background() : scene.character();
  double pixels = picture.width * picture.height;
  for (auto _ : state) {
    switch (path) {
      case kRowCopy:
      case kRowBlend:
        scene.DrawPicture(picture, 0, 0, 0xFFFFFFFF, 1, 0, 0);
        break;
      case kFaded:
        scene.DrawPicture(picture, 0, 0, 0xCCFFFFFF, 1, 0, 0);
        break;
      case kSubPixel:
        scene.DrawPicture(picture, 0.37f, 0.61f, 0xFFFFFFFF, 1, 0, 0);
        break;
      case kScaled:
        scene.DrawPicture(picture, 0, 0, 0xFFFFFFFF, 1.3f, 0, 0);
        break;
      case kGlyphRun:
        scene.DrawGlyphs(1, 0, 0, false);
        break;
      case kRotated: {
        // The whole character turned by 10 degrees, one quad per tile.
        const float c = std::cos(0.1745f), s = std::sin(0.1745f);
        for (const auto& t : picture.tiles) {
          Vertex1 q[4];
          const float k[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
          for (int i = 0; i < 4; ++i) {
            float px = t.x + k[i][0] * t.w - 225, py = t.y + k[i][1] * t.h - 310;
            q[i] = Vertex1{400 + c * px - s * py, 320 + s * px + c * py, 0, 1, 0xFFFFFFFF, 0, k[i][0] * t.w / 256.0f,
                           k[i][1] * t.h / 256.0f};
          }
          scene.device()->SetTexture(0, t.texture);
          scene.device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex1));
        }
        break;
      }
    }
  }
  if (path == kScaled) pixels *= 1.3 * 1.3;
  if (path == kGlyphRun) pixels = kGlyphs * 3 * 32 * 32;
  state.counters["pixels/s"] = benchmark::Counter(pixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Path)
    ->ArgName("path")
    ->Arg(kRowCopy)
    ->Arg(kRowBlend)
    ->Arg(kFaded)
    ->Arg(kSubPixel)
    ->Arg(kScaled)
    ->Arg(kRotated)
    ->Arg(kGlyphRun)
    ->Unit(benchmark::kMicrosecond);

// ---- The same story frame composited by pixman, as a yardstick in the same run ----------

namespace pix {

struct Image {
  std::vector<uint32_t> pixels;
  pixman_image_t* image = nullptr;
};

template <typename F>
void Make(Image* im, pixman_format_code_t format, int w, int h, F pixel) {
  im->pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im->pixels[static_cast<size_t>(y) * w + x] = pixel(x, y);
  im->image = pixman_image_create_bits(format, w, h, im->pixels.data(), w * 4);
}

// The background, two characters, the message window at alpha 0.8 and 60 glyphs in three
// passes (two outline passes and the face, each an a8 coverage mask over a solid colour),
// scaled by s at offset (ox, oy) with the bilinear filter when s is not 1.
class Frame {
 public:
  Frame(int width, int height, float s, int ox, int oy) : s_(s), ox_(ox), oy_(oy) {
    std::mt19937 rng(7);
    Make(&background_, PIXMAN_x8r8g8b8, 1024, 640, [&](int, int) { return 0xFF000000u | (rng() & 0xFFFFFF); });
    Make(&character_, PIXMAN_a8r8g8b8, 450, 620, [&](int x, int y) {
      double dx = (x - 225) / 200.0, dy = (y - 330) / 290.0;
      double r = std::sqrt(dx * dx + dy * dy);
      uint32_t a = r < 0.95 ? 255 : (r < 1.0 ? static_cast<uint32_t>((1.0 - r) * 20 * 255) : 0);
      // Premultiplied, as pixman keeps its pixels.
      uint32_t c = rng() & 0xFFFFFF;
      auto ch = [&](int sh) { return ((c >> sh & 0xFF) * a / 255) << sh; };
      return a << 24 | ch(16) | ch(8) | ch(0);
    });
    Make(&window_, PIXMAN_x8r8g8b8, 1000, 200, [&](int, int) { return 0xFF000000u | (rng() & 0x3F3F3F); });
    coverage_.resize(256 * 256);
    for (uint8_t& a : coverage_) a = static_cast<uint8_t>(rng() % 3 == 0 ? 255 : 0);
    mask_ = pixman_image_create_bits(PIXMAN_a8, 256, 256, reinterpret_cast<uint32_t*>(coverage_.data()), 256);
    dst_.assign(static_cast<size_t>(width) * height, 0);
    target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, dst_.data(), width * 4);
    const pixman_color_t alpha = {0, 0, 0, 0xCCCC}, outline = {0x3030, 0x2020, 0x1010, 0xFFFF},
                         face = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    window_alpha_ = pixman_image_create_solid_fill(&alpha);
    outline_ = pixman_image_create_solid_fill(&outline);
    face_ = pixman_image_create_solid_fill(&face);
    if (s != 1.0f) {
      pixman_transform_t t;
      pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / s), pixman_double_to_fixed(1.0 / s));
      for (pixman_image_t* im : {background_.image, character_.image, window_.image, mask_}) {
        pixman_image_set_transform(im, &t);
        pixman_image_set_filter(im, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      }
    }
  }
  ~Frame() {
    for (pixman_image_t* im : {background_.image, character_.image, window_.image, mask_, target_, window_alpha_,
                               outline_, face_})
      pixman_image_unref(im);
  }

  void Compose() {
    sway_ = (sway_ + 1) % 8;
    Draw(PIXMAN_OP_SRC, background_.image, nullptr, 0, 0, 1024, 640, 0, 0);
    Draw(PIXMAN_OP_OVER, character_.image, nullptr, 60 + sway_, 10, 450, 620, 0, 0);
    Draw(PIXMAN_OP_OVER, character_.image, nullptr, 520 - sway_, 15, 450, 620, 0, 0);
    Draw(PIXMAN_OP_OVER, window_.image, window_alpha_, 12, 430, 1000, 200, 0, 0);
    for (pixman_image_t* fill : {outline_, outline_, face_}) {
      for (int i = 0; i < kGlyphs; ++i) {
        int cell = i % 64;
        Draw(PIXMAN_OP_OVER, fill, mask_, 40 + (i % 30) * 31 - 2, 450 + (i / 30) * 40 - 2, 32, 32, (cell % 8) * 32,
             (cell / 8) * 32);
      }
    }
    benchmark::DoNotOptimize(dst_.data());
  }

 private:
  // A w x h picture at (x, y) of the screen; a mask is read from (mx, my) of its image.
  void Draw(pixman_op_t op, pixman_image_t* src, pixman_image_t* mask, int x, int y, int w, int h, int mx, int my) {
    const int dx = static_cast<int>(std::lround(x * s_)) + ox_, dy = static_cast<int>(std::lround(y * s_)) + oy_;
    const int dw = static_cast<int>(std::lround(w * s_)), dh = static_cast<int>(std::lround(h * s_));
    // Scaled sources and masks are read through their transforms, in destination units.
    const int mxs = static_cast<int>(std::lround(mx * s_)), mys = static_cast<int>(std::lround(my * s_));
    pixman_image_composite32(op, src, mask, target_, 0, 0, mxs, mys, dx, dy, dw, dh);
  }

  float s_;
  int ox_, oy_;
  int sway_ = 0;
  Image background_, character_, window_;
  std::vector<uint8_t> coverage_;
  std::vector<uint32_t> dst_;
  pixman_image_t* mask_ = nullptr;
  pixman_image_t* target_ = nullptr;
  pixman_image_t* window_alpha_ = nullptr;
  pixman_image_t* outline_ = nullptr;
  pixman_image_t* face_ = nullptr;
};

}  // namespace pix

void BM_PixmanStoryFrame(benchmark::State& state) {
  pix::Frame frame(1024, 640, 1.0f, 0, 0);
  for (auto _ : state) frame.Compose();
}
BENCHMARK(BM_PixmanStoryFrame)->Unit(benchmark::kMillisecond);

void BM_PixmanStoryFrame1080(benchmark::State& state) {
  pix::Frame frame(1920, 1080, 1.6875f, 96, 0);
  for (auto _ : state) frame.Compose();
}
BENCHMARK(BM_PixmanStoryFrame1080)->Unit(benchmark::kMillisecond);

}  // namespace
