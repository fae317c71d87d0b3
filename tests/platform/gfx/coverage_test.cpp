// Coverage pages (white wherever not transparent) are drawn from their alphas alone: the
// kernels give the pixels of the modulated blend over the full texels, and a page whose
// rectangles change between white and coloured is drawn as the general path draws it.
#include <random>
#include <vector>

#include "platform/gfx/gfx_fixture.h"
#include "platform/gfx/row_kernels.h"

namespace kirto::platform::testgfx {
namespace {

using gfx::RowKernels;

TEST(CoverageKernelTest, GivesTheModulatedBlendOfTheWhiteTexels) {
  std::mt19937 rng(5);
  constexpr int kMax = 80;
  std::vector<uint8_t> coverage(kMax);
  std::vector<uint32_t> texels(kMax), target(kMax);
  for (int i = 0; i < kMax; ++i) {
    // Runs of transparent and of opaque texels, which the kernels pass over or store.
    uint32_t a = rng() & 255;
    if ((i / 9) % 3 == 0) a = 0;
    if ((i / 7) % 4 == 1) a = 255;
    coverage[static_cast<size_t>(i)] = static_cast<uint8_t>(a);
    // A transparent texel's colour does not count: give it one that is not white.
    texels[static_cast<size_t>(i)] = a << 24 | (a == 0 ? (rng() & 0xFFFFFF) : 0xFFFFFFu);
    target[static_cast<size_t>(i)] = static_cast<uint32_t>(rng());
  }
  // Plain, tinted (a text colour), faded, tinted with colour added and saturated.
  const uint32_t muls[][4] = {{255, 255, 255, 255}, {16, 32, 48, 255}, {255, 255, 255, 77}, {200, 10, 250, 128}};
  const uint32_t adds[][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {90, 3, 40, 0}};
  std::vector<const RowKernels*> kernels{&gfx::NarrowKernels()};
  if (gfx::WideKernels() != nullptr) kernels.push_back(gfx::WideKernels());
  for (uint32_t or_mask : {0u, 0xFF000000u}) {
    std::vector<uint32_t> dst = target;
    for (auto& p : dst) p |= or_mask;  // a target without alpha keeps 255 there
    for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 36, kMax}) {
      for (size_t f = 0; f < std::size(muls); ++f) {
        std::vector<uint32_t> want(dst);
        gfx::AffineAlphaBlendRow(muls[f], adds[f], texels.data(), want.data(), n, or_mask);
        for (size_t k = 0; k < kernels.size(); ++k) {
          std::vector<uint32_t> got(dst);
          kernels[k]->coverage_blend_row(muls[f], adds[f], coverage.data(), got.data(), n, or_mask);
          ASSERT_EQ(got, want) << "kernel " << k << " n " << n << " combine " << f << " or " << or_mask;
        }
      }
    }
  }
}

// A glyph's two outline pages blended in one pass: the pixels of the two blends one after
// the other, over rectangles of whole groups and of groups and a rest.
TEST(CoverageKernelTest, APairOfPagesGivesTheirTwoBlendsInTurn) {
  std::mt19937 rng(9);
  constexpr int kStride = 40, kRows = 5;
  std::vector<uint8_t> pages[2];
  for (auto& page : pages) {
    page.resize(kStride * kRows);
    for (size_t i = 0; i < page.size(); ++i) {
      uint32_t a = rng() & 255;
      if ((i / 8) % 3 == 0) a = rng() % 4 == 0 ? 255 : 0;  // whole groups of one value, as cells have them
      page[i] = static_cast<uint8_t>(a);
    }
  }
  std::vector<uint32_t> texels[2];
  for (int k = 0; k < 2; ++k)
    for (uint8_t a : pages[k]) texels[k].push_back(uint32_t{a} << 24 | 0xFFFFFFu);
  std::vector<uint32_t> target(kStride * kRows);
  for (auto& p : target) p = static_cast<uint32_t>(rng());
  const uint32_t muls[][4] = {{48, 32, 16, 255}, {255, 255, 255, 140}};
  const uint32_t adds[4] = {0, 0, 0, 0};
  std::vector<const RowKernels*> kernels{&gfx::NarrowKernels()};
  if (gfx::WideKernels() != nullptr) kernels.push_back(gfx::WideKernels());
  for (uint32_t or_mask : {0u, 0xFF000000u}) {
    for (auto& p : target) p |= or_mask;  // a target without alpha keeps 255 there
    for (int n : {8, 13, 32, 37}) {
      for (const auto& mul : muls) {
        std::vector<uint32_t> want(target);
        for (int k = 0; k < 2; ++k)
          for (int y = 0; y < kRows; ++y)
            gfx::AffineAlphaBlendRow(mul, adds, texels[k].data() + y * kStride, want.data() + y * kStride, n, or_mask);
        for (size_t kn = 0; kn < kernels.size(); ++kn) {
          std::vector<uint32_t> got(target);
          kernels[kn]->coverage_blend_rect_pair(mul, adds, pages[0].data(), kStride, pages[1].data(), kStride,
                                                got.data(), kStride, n, kRows, or_mask);
          ASSERT_EQ(got, want) << "kernel " << kn << " n " << n << " alpha " << mul[3] << " or " << or_mask;
        }
      }
    }
  }
}

class CoveragePageTest : public GfxTest {
 protected:
  // The page drawn one texel a pixel over a patterned target, tinted and faded as a glyph
  // face is, by the fast paths or by the general path.
  std::vector<uint32_t> Draw(IDirect3DTexture9* page, bool fast) {
    gfxtest::Knobs().fast_paths = fast;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    device_->SetTexture(0, page);
    DrawSprite(2, 3, 32, 32, 0xC0FF8020);
    DrawSprite(5, 1, 32, 32, 0xFF3080F0);
    device_->SetTexture(0, nullptr);
    gfxtest::Knobs().fast_paths = true;
    return BackBuffer();
  }
};

TEST_F(CoveragePageTest, APageDrawsAsTheGeneralPathWhileItsRectanglesChange) {
  MakeDevice(40, 40);
  ApplyDefaultStates();
  SetFilter(D3DTEXF_POINT);
  std::vector<uint32_t> pixels(32 * 32, 0);
  for (int y = 4; y < 12; ++y)
    for (int x = 5; x < 9; ++x) pixels[static_cast<size_t>(y) * 32 + x] = static_cast<uint32_t>(40 + 20 * x) << 24 | 0xFFFFFFu;
  IDirect3DTexture9* sys = MakeTexture(32, 32, pixels, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture9* page = nullptr;
  ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &page, nullptr),
            D3D_OK);
  ASSERT_EQ(device_->UpdateTexture(sys, page), D3D_OK);
  EXPECT_EQ(Draw(page, true), Draw(page, false)) << "a white page";

  // Each step is one rectangle of an update, as glyph cells arrive: a white one, one that
  // is coloured (the page is no longer white), and the coloured one made white again.
  struct Step {
    RECT rect;
    uint32_t colour;
  };
  const Step steps[] = {{{16, 4, 24, 12}, 0x7FFFFFFFu},
                        {{4, 18, 10, 28}, 0x80FF0000u},
                        {{20, 20, 21, 31}, 0x00123456u},
                        {{4, 18, 10, 28}, 0xFFFFFFFFu}};
  for (const Step& s : steps) {
    WriteRect(sys, s.rect, s.colour);
    ASSERT_EQ(device_->UpdateTexture(sys, page), D3D_OK);
    EXPECT_EQ(Draw(page, true), Draw(page, false)) << "after the rectangle at " << s.rect.left << "," << s.rect.top;
  }
  sys->Release();
  page->Release();
}

}  // namespace
}  // namespace kirto::platform::testgfx
