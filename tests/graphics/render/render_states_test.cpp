// Blend keys on the device: each field's states, the state cache that leaves out what did
// not change and never what did, and the texture binding cache.
#include "graphics/render/render_states.h"

#include "graphics/render/render_fixture.h"
#include "graphics/render/shaders.h"
#include "graphics/render/textures.h"

namespace kirto::testrender {
namespace {

using Calls_ = std::vector<std::string>;

// These helpers rebuild the recorder's text character by character, with numbers in decimal:
// RS(19, 5) gives "SetRenderState(19, 5)". The tests compare whole vectors of such strings, so an
// extra call, a missing one or a changed order fails as surely as a wrong value.
std::string RS(int state, int value) { return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")"; }
std::string TSS(int stage, int type, int value) {
  return "SetTextureStageState(" + std::to_string(stage) + ", " + std::to_string(type) + ", " + std::to_string(value) +
         ")";
}
std::string SS(int sampler, int type, int value) {
  return "SetSamplerState(" + std::to_string(sampler) + ", " + std::to_string(type) + ", " + std::to_string(value) + ")";
}
// Looks the shader up at the moment of the call, so it belongs in a test body, after SetUp has
// started the graphics. kNoShader names no device object and can therefore be a constant.
std::string PS(int slot) { return "SetPixelShader(" + gfxtest::NameOf(PixelShaderInSlot(slot)) + ")"; }
const std::string kNoShader = "SetPixelShader(null)";
std::string FVF(int fvf) { return "SetFVF(" + std::to_string(fvf) + ")"; }

Calls_ Join(std::initializer_list<Calls_> parts) {
  Calls_ all;
  for (const Calls_& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Render-state, stage and sampler numbers.
constexpr int kSrc = 19, kDest = 20;
constexpr int kColorOp = 1, kColorArg1 = 2, kColorArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 5, kAlphaArg2 = 6;
// Sampler types are numbered apart from stage types: 5 is kMag when passed to SS but kAlphaArg1
// when passed to TSS. A constant used with the wrong helper still compiles and gives a plausible
// string.
constexpr int kMag = 5, kMin = 6, kAddrU = 1, kAddrV = 2;
constexpr int kDiffuse = 0, kTexture = 2;
constexpr int kDisable = 1, kSelect1 = 2, kModulate = 4;
constexpr int kLinear = 2, kPoint = 1, kNone = 0, kClamp = 3, kWrap = 1;

Calls_ ModulateStage(int stage) {
  return {TSS(stage, kColorOp, kModulate), TSS(stage, kColorArg1, kDiffuse), TSS(stage, kColorArg2, kTexture),
          TSS(stage, kAlphaOp, kModulate), TSS(stage, kAlphaArg1, kDiffuse), TSS(stage, kAlphaArg2, kTexture)};
}
// Only the two operations are expected here. The reset has already written the arguments of stages
// 1 to 3, so switching one of those stages on or off does not repeat them.
Calls_ StageOps(int stage, int op) { return {TSS(stage, kColorOp, op), TSS(stage, kAlphaOp, op)}; }
Calls_ Sampler(int s, int mag, int min, int address) {
  return {SS(s, kMag, mag), SS(s, kMin, min), SS(s, kAddrU, address), SS(s, kAddrV, address)};
}
// Marks the first sampler after those in use by taking away both its filters; its address modes
// are left alone. A key that uses samplers 0 and 1 ends at 2.
Calls_ EndAt(int s) { return {SS(s, kMag, kNone), SS(s, kMin, kNone)}; }

class RenderStatesTest : public RenderTest {
 protected:
  // Setting blend states needs a running device, so each test begins with a windowed start-up. A
  // fatal failure in SetUp makes googletest skip the test body.
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(Start(), 1);
  }

  // The calls of `to` applied after a reset and `from`.
  Calls_ Transition(uint32_t from, uint32_t to) {
    // The reset puts device and cache into a known state, so one table row cannot influence the
    // next. Recording begins after `from` is applied, which leaves just the calls made for the
    // difference between the two keys.
    SetBlendState(kBlendKeyReset);
    SetBlendState(from);
    return Calls([&] { SetBlendState(to); });
  }
};

TEST_F(RenderStatesTest, ResetSetsEveryStateInOrder) {
  // Stages 2 and 3 are left modulating while stage 1 is disabled. Direct3D stops at the first
  // disabled stage, so they have no effect until stage 1 is switched on. The reset sets up sampler
  // 0 and does not end sampler 1.
  Calls_ expected = Join({
      {RS(22, 1), RS(29, 0), RS(137, 0), RS(176, LineAntialiasOption), RS(7, 0), RS(52, 0), RS(27, 1), RS(kSrc, 5),
       RS(kDest, 6)},
      ModulateStage(0),
      ModulateStage(2),
      ModulateStage(3),
      {TSS(1, kColorOp, kDisable), TSS(1, kColorArg1, kDiffuse), TSS(1, kColorArg2, kTexture),
       TSS(1, kAlphaOp, kDisable), TSS(1, kAlphaArg1, kDiffuse), TSS(1, kAlphaArg2, kTexture)},
      Sampler(0, kLinear, kLinear, kClamp),
      {kNoShader, FVF(0x1C4)},
  });
  EXPECT_EQ(Calls([] { SetBlendState(kBlendKeyReset); }), expected);
  // The reset leaves key 0 in the cache, which is why transitions from 0 in the later tests list
  // no calls for anything key 0 already defines.
  EXPECT_EQ(CachedBlendKey(), 0u);
}

TEST_F(RenderStatesTest, BlendModesSetTheirFactorsAndTheOthersKeepThem) {
  struct Case {
    uint32_t mode;
    int src, dest;  // 0: no call
  } cases[] = {{0, 5, 6},  {1, 1, 3},  {2, 10, 2}, {3, 9, 2},  {4, 10, 6}, {5, 2, 4},  {6, 1, 4},
               {7, 2, 2},  {8, 2, 1},  {17, 2, 1}, {10, 0, 0}, {16, 0, 0}, {18, 0, 0}, {255, 0, 0}};
  for (const Case& c : cases) {
    // From mode 9, which itself set nothing.
    Calls_ expected;
    // Blend factors are numbered from 1 in Direct3D, so 0 is free to mean that no call is
    // expected.
    if (c.src != 0) expected = {RS(kSrc, c.src), RS(kDest, c.dest)};
    // Starting from 9 shows that mode numbers are compared, not the factors the device holds. The
    // reset has already set 5 and 6 and mode 9 changed nothing, yet going from 9 to mode 0 must
    // write 5 and 6 again.
    EXPECT_EQ(Transition(9, c.mode), expected) << "mode " << c.mode;
  }
  EXPECT_TRUE(Transition(kBlendKeyReset, 9).empty());
}

TEST_F(RenderStatesTest, ShaderBytesSelectTheirShadersAndFormats) {
  struct Case {
    uint32_t byte;
    Calls_ calls;
  } cases[] = {
      {0x01, {PS(kShaderPremultiplied)}},
      {0x02, {PS(kShaderInverted)}},
      {0x03, {PS(kShaderPremultiplied)}},
      {0x04, {}},
      {0x05, {PS(kShaderMonochrome)}},
      {0x06, {PS(kShaderSepia)}},
      {0x07, {PS(kShaderAdditive)}},
      {0x80, {PS(kShaderTwoTexture), FVF(0x2C4)}},
      {0x81, {PS(kShaderFourTexture), FVF(0x4C4)}},
      {0x10, {}},
  };
  for (const Case& c : cases) {
    // The shader byte fills bits 8 to 15 of the key, so 0x81 becomes key 0x8100. Coming from byte
    // 0 there is nothing to clear, and the expected calls hold just the new shader and, for the
    // two multi-texture shaders, their vertex format.
    EXPECT_EQ(Transition(0, c.byte << 8), c.calls) << std::hex << c.byte;
    // Leaving any shader byte, one without a shader too, clears the shader and the format.
    EXPECT_EQ(Transition(c.byte << 8, 0), (Calls_{kNoShader, FVF(0x1C4)})) << std::hex << c.byte;
  }
  // Premultiplied to sepia: off, then on.
  EXPECT_EQ(Transition(0x0100, 0x0600), (Calls_{kNoShader, FVF(0x1C4), PS(kShaderSepia)}));
}

TEST_F(RenderStatesTest, StageSetsDependOnThePreviousTextureCount) {
  Calls_ select_diffuse = {TSS(0, kColorOp, kSelect1), TSS(0, kColorArg1, kDiffuse), TSS(0, kAlphaOp, kSelect1),
                           TSS(0, kAlphaArg1, kDiffuse)};
  // Colour comes from the texture but alpha still comes from the diffuse colour, unlike
  // select_diffuse, which ignores the texture for both.
  Calls_ select_texture = {TSS(0, kColorOp, kSelect1), TSS(0, kColorArg1, kTexture), TSS(0, kAlphaOp, kSelect1),
                           TSS(0, kAlphaArg1, kDiffuse)};
  // Bits 16 to 19 of a key choose the stage set, and bits 20 to 23 hold the number of textures
  // less one. 0x250000 is therefore set 5 with three textures. What gets switched off follows the
  // old key's count and not its set: 0x150000 also used set 5 but counts two textures, so stage 2
  // is not touched.
  struct Case {
    uint32_t from, to;
    Calls_ calls;
  } cases[] = {
      {0, 0x10000, select_diffuse},
      {0x10000, 0x20000, ModulateStage(0)},
      {0, 0x30000, select_texture},
      {0, 0x60000, select_texture},
      {0, 0x40000, Join({ModulateStage(0), StageOps(1, kModulate)})},
      {0, 0x50000, Join({ModulateStage(0), StageOps(1, kModulate), StageOps(2, kModulate)})},
      {0, 0x70000, {}},
      {0x10000, 0xF0000, {}},
      // A key of two textures before: stage 1 goes off (and the second sampler ends).
      {0x140000, 0x010000, Join({select_diffuse, StageOps(1, kDisable), EndAt(1)})},
      // Three textures before set 4: stage 2 goes off.
      {0x250000, 0x040000, Join({ModulateStage(0), StageOps(1, kModulate), StageOps(2, kDisable), EndAt(1)})},
      // Two before set 4: stage 2 stays.
      {0x150000, 0x040000, Join({ModulateStage(0), StageOps(1, kModulate), EndAt(1)})},
  };
  for (const Case& c : cases) EXPECT_EQ(Transition(c.from, c.to), c.calls) << std::hex << c.from << " -> " << c.to;
}

TEST_F(RenderStatesTest, SamplerOptionsAndCounts) {
  // Bits 24 to 27 are the options: 1 gives point magnification, 2 point minification and 4
  // wrapping. When they are unchanged, the calls cover just the difference in count. From 0 to
  // 0x00200000 the count goes from one to three, so samplers 1 and 2 are set, sampler 0 is left
  // out and the end moves to 3.
  struct Case {
    uint32_t from, to;
    Calls_ calls;
  } cases[] = {
      {0, 0x01000000, Join({Sampler(0, kPoint, kLinear, kClamp), EndAt(1)})},
      {0, 0x02000000, Join({Sampler(0, kLinear, kPoint, kClamp), EndAt(1)})},
      {0, 0x04000000, Join({Sampler(0, kLinear, kLinear, kWrap), EndAt(1)})},
      {0, 0x03000000, Join({Sampler(0, kPoint, kPoint, kClamp), EndAt(1)})},
      // Same options, more samplers: only the new ones.
      {0, 0x00200000, Join({Sampler(1, kLinear, kLinear, kClamp), Sampler(2, kLinear, kLinear, kClamp), EndAt(3)})},
      // Same options, fewer: only the end moves.
      {0x00300000, 0x00100000, EndAt(2)},
      // New options: every sampler in use again.
      {0x00100000, 0x03100000, Join({Sampler(0, kPoint, kPoint, kClamp), Sampler(1, kPoint, kPoint, kClamp), EndAt(2)})},
      // Bit 27 means nothing, but it is part of the options compared.
      {0, 0x08000000, Join({Sampler(0, kLinear, kLinear, kClamp), EndAt(1)})},
  };
  for (const Case& c : cases) EXPECT_EQ(Transition(c.from, c.to), c.calls) << std::hex << c.from << " -> " << c.to;
}

TEST_F(RenderStatesTest, RuleTransitionBackToPlainSprites) {
  // The rule transition reads two textures, so sampler 1 joins sampler 0 and the end moves to 2.
  // The second half of the test continues from this key without a reset.
  EXPECT_EQ(Transition(0, kBlendKeyRuleTransition),
            Join({{PS(kShaderTwoTexture), FVF(0x2C4), RS(kSrc, 2), RS(kDest, 1)},
                  ModulateStage(0),
                  StageOps(1, kModulate),
                  Sampler(1, kLinear, kLinear, kClamp),
                  EndAt(2)}));
  // The shader and format go before the blend factors change; stage 1 goes off because the
  // rule transition used two textures.
  EXPECT_EQ(Calls([] { SetBlendState(0); }),
            Join({{kNoShader, FVF(0x1C4), RS(kSrc, 5), RS(kDest, 6)}, ModulateStage(0), StageOps(1, kDisable), EndAt(1)}));
}

TEST_F(RenderStatesTest, MovieAlphaInvertSetsNoShader) {
  // Shader byte 0x04 has no shader, so mode 4's factors are all that changes. The top digit 2 lies
  // above the option bits and causes no sampler calls.
  EXPECT_EQ(Transition(0, 0x20000404), (Calls_{RS(kSrc, 10), RS(kDest, 6)}));
}

TEST_F(RenderStatesTest, TheSameKeyTwiceMakesNoCall) {
  // No reset is made between keys, so each one is applied over the one before. The cached value
  // must equal the whole key, including bits that set nothing, or the second call would see a
  // difference.
  for (uint32_t key : {0u, 0x13010000u, 0x148011u, 0x20000u, 0x03250581u}) {
    SetBlendState(key);
    EXPECT_TRUE(Calls([&] { SetBlendState(key); }).empty()) << std::hex << key;
    EXPECT_EQ(CachedBlendKey(), key);
  }
}

// Whatever key came before, after a key the device holds what that key defines: the cache
// never leaves out a changed state.
TEST_F(RenderStatesTest, AChangedKeyAlwaysReachesTheDevice) {
  // The 24 keys are tried in all 576 ordered pairs, each key after itself included. This test
  // reads the state back from the device and does not compare recorded calls, so it would notice a
  // skipped call that the tables above do not list.
  const uint32_t keys[] = {0,          1,          2,          5,          9,          17,         0x201,
                           0x102,      0x700,      0x13010000, 0x13010005, 0x20000,    0x30000,    0x148011,
                           0x20000404, 0x3000000,  0x7000000,  0x250581,   0x460206,   0x530300,   0x8100,
                           0x1234,     0x1350081,  0x4C0003};
  platform::IDirect3DDevice9* d = GetD3DDevice();
  for (uint32_t from : keys) {
    for (uint32_t to : keys) {
      SetBlendState(kBlendKeyReset);
      SetBlendState(from);
      SetBlendState(to);
      SCOPED_TRACE(::testing::Message() << std::hex << from << " -> " << to);
      platform::DWORD v = 0;
      uint32_t mode = to & 0xFF;
      // The rows are the source and destination factors of modes 0 to 8. Mode 17 shares row 8. Any
      // other mode leaves the factors of whatever key came before, so there is no fixed value to
      // check.
      static const int kFactors[9][2] = {{5, 6}, {1, 3}, {10, 2}, {9, 2}, {10, 6}, {2, 4}, {1, 4}, {2, 2}, {2, 1}};
      if (mode <= 8 || mode == 17) {
        const int* f = kFactors[mode == 17 ? 8 : mode];
        d->GetRenderState(platform::D3DRS_SRCBLEND, &v);
        EXPECT_EQ(v, static_cast<platform::DWORD>(f[0]));
        d->GetRenderState(platform::D3DRS_DESTBLEND, &v);
        EXPECT_EQ(v, static_cast<platform::DWORD>(f[1]));
      }
      // The slot starts at -1 so that a byte without a shader falls through to the one-texture
      // format 0x1C4 in the check below.
      int slot = -1;
      platform::IDirect3DPixelShader9* want = PixelShaderForKeyByte((to >> 8) & 0xFF, &slot);
      platform::IDirect3DPixelShader9* bound = nullptr;
      d->GetPixelShader(&bound);
      EXPECT_EQ(bound, want);
      // GetPixelShader adds a reference for the caller. Without this release the shaders would
      // outlive the graphics and the live-object check in TearDown would fail.
      if (bound != nullptr) bound->Release();
      d->GetFVF(&v);
      EXPECT_EQ(v, slot == kShaderTwoTexture ? 0x2C4u : slot == kShaderFourTexture ? 0x4C4u : 0x1C4u);
      uint32_t set = (to >> 16) & 0xF;
      // Sets 7 to 15 make no stage calls, so what stage 0 holds after them depends on the earlier
      // key.
      if (set <= 6) {
        platform::DWORD op = 0, arg = 0;
        d->GetTextureStageState(0, platform::D3DTSS_COLOROP, &op);
        d->GetTextureStageState(0, platform::D3DTSS_COLORARG1, &arg);
        bool select = set == 1 || set == 3 || set == 6;
        EXPECT_EQ(op, static_cast<platform::DWORD>(select ? kSelect1 : kModulate));
        EXPECT_EQ(arg, static_cast<platform::DWORD>(set == 3 || set == 6 ? kTexture : kDiffuse));
        if (set == 4 || set == 5) {
          d->GetTextureStageState(1, platform::D3DTSS_COLOROP, &op);
          EXPECT_EQ(op, static_cast<platform::DWORD>(kModulate));
        }
      }
      // The field holds the count less one: 0x460206 has 4 there and uses samplers 0 to 4.
      int count = static_cast<int>((to >> 20) & 0xF) + 1;
      for (int s = 0; s < count; ++s) {
        d->GetSamplerState(s, platform::D3DSAMP_MAGFILTER, &v);
        EXPECT_EQ(v, static_cast<platform::DWORD>((to & 0x1000000) ? kPoint : kLinear)) << "sampler " << s;
        d->GetSamplerState(s, platform::D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, static_cast<platform::DWORD>((to & 0x2000000) ? kPoint : kLinear)) << "sampler " << s;
        d->GetSamplerState(s, platform::D3DSAMP_ADDRESSU, &v);
        EXPECT_EQ(v, static_cast<platform::DWORD>((to & 0x4000000) ? kWrap : kClamp)) << "sampler " << s;
      }
    }
  }
}

TEST_F(RenderStatesTest, TextureCacheUnbindsBetweenTwoTextures) {
  platform::IDirect3DTexture9* a = CreateSquareTexture(16, 0);
  platform::IDirect3DTexture9* b = CreateSquareTexture(16, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::string name_a = gfxtest::NameOf(a), name_b = gfxtest::NameOf(b);
  EXPECT_EQ(Calls([&] { SetD3DTexture(a); }), Calls_{"SetTexture(0, " + name_a + ")"});
  EXPECT_TRUE(Calls([&] { SetD3DTexture(a); }).empty());
  // Changing from one texture to another goes through null, which costs two calls; binding the
  // same one again costs none.
  EXPECT_EQ(Calls([&] { SetD3DTexture(b); }), (Calls_{"SetTexture(0, null)", "SetTexture(0, " + name_b + ")"}));
  // The device keeps a reference to a bound texture. Unbinding before the releases below lets both
  // textures be destroyed and leaves the cache without a pointer to a dead object.
  EXPECT_EQ(Calls([&] { SetD3DTexture(nullptr); }), Calls_{"SetTexture(0, null)"});
  EXPECT_TRUE(Calls([&] { SetD3DTexture(nullptr); }).empty());
  EXPECT_EQ(CachedD3DTexture(), nullptr);
  a->Release();
  b->Release();
}

}  // namespace
}  // namespace kirto::testrender
