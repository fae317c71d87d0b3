// The 256-bit row kernels against the 128-bit ones: the same numbers for every weight, at
// every row length around the group sizes, on pixels with the alphas that take shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/gfx/pipeline.h"
#include "platform/gfx/row_kernels.h"

namespace kirto::platform::gfx {
namespace {

// Feeds identical inputs to the narrow and wide kernel tables and requires identical output, with
// the narrow one as the reference. SetUp looks up the wide table and skips the test when there is
// none, so the bodies can use wide_ without a check. Inputs come from a generator with a fixed
// seed, and gtest builds a new fixture for each test, so a test sees the same data on each run as
// long as its calls to Pixels and Alphas keep their order.
class RowKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wide_ = WideKernels();
    if (wide_ == nullptr) GTEST_SKIP() << "this processor does not run the 256-bit kernels";
  }

  // Random pixels, with runs of transparent and of opaque ones.
  std::vector<uint32_t> Pixels(size_t n) {
    std::vector<uint32_t> p(n);
    for (size_t i = 0; i < n; ++i) {
      p[i] = static_cast<uint32_t>(rng_());
      // Only the alpha byte is cleared; the colour stays random. Runs of 9 and of 7 put the
      // changes inside groups of eight. Where both conditions hold the opaque one wins: pixels 0-6
      // are transparent, 7-13 opaque, 14-26 random.
      if ((i / 9) % 3 == 0) p[i] &= 0x00FFFFFF;
      if ((i / 7) % 4 == 1) p[i] |= 0xFF000000;
    }
    return p;
  }
  std::vector<uint16_t> Alphas(size_t n) {
    std::vector<uint16_t> a(n);
    for (auto& v : a) v = static_cast<uint16_t>(rng_() % 3 == 0 ? 0 : rng_() & 255);
    return a;
  }

  const RowKernels& narrow_ = NarrowKernels();
  const RowKernels* wide_ = nullptr;
  std::mt19937 rng_{11};
  // Covers an empty row, both sides of 8 and 16, and longer rows with a remainder: 54 is six
  // eights and 6, 100 is twelve eights and 4.
  static constexpr int kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 54, 100};
};

TEST_F(RowKernelsTest, LerpsAgreeForEveryWeight) {
  auto a = Pixels(128), b = Pixels(128);
  auto aa = Alphas(128), ab = Alphas(128);
  for (uint32_t w = 0; w <= 256; ++w) {
    for (int n : kLengths) {
      SCOPED_TRACE(::testing::Message() << "w " << w << " n " << n);
      // The extra element holds 7 as a guard. The whole vectors are compared, so a write at index
      // n by just one kernel shows up.
      std::vector<uint32_t> want(n + 1, 7), got(n + 1, 7);
      narrow_.lerp_rows(a.data(), b.data(), w, n, want.data());
      wide_->lerp_rows(a.data(), b.data(), w, n, got.data());
      ASSERT_EQ(got, want);
      std::vector<uint16_t> want16(n + 1, 7), got16(n + 1, 7);
      narrow_.lerp_alphas(aa.data(), ab.data(), w, n, want16.data());
      wide_->lerp_alphas(aa.data(), ab.data(), w, n, got16.data());
      ASSERT_EQ(got16, want16);
    }
  }
}

TEST_F(RowKernelsTest, ScaledRowsAgreeAtEveryScale) {
  // Texel steps per pixel from a strong magnification to a minification, at fractional
  // starting points, forwards and mirrored.
  const double steps_per_pixel[] = {0.2, 0.5, 0.59259, 0.77, 0.875, 1.3, 2.5, -0.59259};
  auto texels = Pixels(1200);
  auto alphas = Alphas(1200);
  for (double step : steps_per_pixel) {
    for (int n : {1, 7, 8, 9, 54, 256}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << " n " << n);
      Plane u;
      u.gx = std::llround(step * 4294967296.0);
      // The mirrored row starts further right because it walks down: 255 steps of -0.59259 from
      // 300.37 end near 149, still above zero. The longest forward row ends near 648, well inside
      // the 1200 texels.
      u.a = std::llround((step < 0 ? 300.37 : 10.37) * 4294967296.0);  // in 1/2^32 texel
      std::vector<ColumnStep> cs(n);
      BuildColumnSteps(u, 0, n, cs.data());
      // Rounds up to whole groups of eight, so 9 pixels need 2 groups and 54 need 7.
      std::vector<ColumnGroup> groups((n + 7) / 8);
      BuildColumnGroups(cs.data(), n, groups.data());
      // In a mirrored row the last pixel has the lowest texel, hence the minimum of both ends.
      int64_t c0 = std::min(cs[0].texel, cs[n - 1].texel);
      ASSERT_GE(c0, 0);
      const uint32_t* columns = texels.data() + c0;  // columns[t - c0] is texel column t
      const uint16_t* alpha_columns = alphas.data() + c0;
      // Eight spare pixels leave room for a last group written whole, so only the first n are
      // compared here.
      std::vector<uint32_t> want(n + 8, 7), got(n + 8, 7);
      narrow_.column_row(columns, c0, cs.data(), groups.data(), n, want.data());
      wide_->column_row(columns, c0, cs.data(), groups.data(), n, got.data());
      ASSERT_TRUE(std::equal(want.begin(), want.begin() + n, got.begin()));
      std::vector<uint16_t> want16(n + 8, 7), got16(n + 8, 7);
      narrow_.alpha_column_row(alpha_columns, c0, cs.data(), groups.data(), n, want16.data());
      wide_->alpha_column_row(alpha_columns, c0, cs.data(), groups.data(), n, got16.data());
      ASSERT_TRUE(std::equal(want16.begin(), want16.begin() + n, got16.begin()));
    }
  }
}

TEST_F(RowKernelsTest, BlendsAndTheOutlineShaderAgree) {
  auto src = Pixels(128), dst = Pixels(128);
  const uint32_t fades[][4] = {{255, 255, 255, 255}, {255, 255, 255, 204}, {128, 64, 200, 255}, {0, 0, 0, 77}};
  const uint32_t adds[][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 3, 0}, {40, 50, 60, 0}};
  // The mask is OR-ed into dst for good, so 0 has to come first; the other way round both passes
  // would see only opaque targets.
  for (uint32_t or_mask : {0u, 0xFF000000u}) {
    // A target without alpha keeps 255 there.
    for (auto& p : dst) p |= or_mask;
    for (int n : kLengths) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " or " << or_mask);
      // Blending reads and writes the target, so each kernel starts from its own copy of dst.
      // Comparing all 128 pixels also covers those past n.
      std::vector<uint32_t> want(dst), got(dst);
      narrow_.alpha_blend_row(src.data(), want.data(), n, or_mask);
      wide_->alpha_blend_row(src.data(), got.data(), n, or_mask);
      ASSERT_EQ(got, want);
      for (int f = 0; f < 4; ++f) {
        std::vector<uint32_t> faded_want(dst), faded_got(dst);
        narrow_.affine_alpha_blend_row(fades[f], adds[f], src.data(), faded_want.data(), n, or_mask);
        wide_->affine_alpha_blend_row(fades[f], adds[f], src.data(), faded_got.data(), n, or_mask);
        ASSERT_EQ(faded_got, faded_want) << "fade " << f;
      }
    }
  }
  // The outline shader: opaque outline colours (the byte sums) mixed with translucent ones.
  std::vector<uint32_t> diffuse(128);
  // Translucent pixels fill whole groups of eight, 16-23 and 40-47 for example, so groups of one
  // kind alternate with the other.
  for (size_t i = 0; i < diffuse.size(); ++i) diffuse[i] = (i / 8) % 3 == 2 ? 0x80FF2000 : 0xFF302010;
  std::vector<uint16_t> a[4] = {Alphas(128), Alphas(128), Alphas(128), Alphas(128)};
  const uint16_t* alphas[4] = {a[0].data(), a[1].data(), a[2].data(), a[3].data()};
  for (int n : kLengths) {
    std::vector<uint32_t> want(n + 1, 7), got(n + 1, 7);
    narrow_.four_texture_alphas(n, diffuse.data(), alphas, want.data());
    wide_->four_texture_alphas(n, diffuse.data(), alphas, got.data());
    ASSERT_EQ(got, want) << "n " << n;
  }
}

}  // namespace
}  // namespace kirto::platform::gfx
