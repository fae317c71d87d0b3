/*
 * Simulates three kinds of weather in fixed pools of particles and draws them as triangle strips.
 * The effects share one cycle: settings go back to defaults, parameters are set, Start seeds the
 * pool and raises running, Update moves and projects the particles once per frame, and the Draw
 * calls read the screen values stored by then. Resetting or loading overwrites earlier parameters,
 * so those must be set afterwards. A particle that leaves is placed anew in its own slot, so
 * nothing is allocated while an effect runs. The pools, settings and saved words are file-level
 * state without locking, and the restart after a load drives the same public functions from the
 * saved words.
 */
#include "graphics/effects/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "common/frame_clock.h"
#include "common/geometry.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_properties.h"
#include "platform/random.h"

namespace kirto {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Directions are angles from the x axis with y pointing down, so a quarter turn has cosine 0 and
// sine 1 and points down the screen.
constexpr float kStraightDown = kTwoPi / 4;
constexpr float kDefaultSpread = kTwoPi / 36;
// Beyond this the particle is too close to the eye: it leaves (or fades out) and is placed anew.
constexpr float kNearFactor = 1.2f;
// Measured in world units before projection, not in screen pixels, so a distant particle can pass
// it while still drawn well above the lower edge.
constexpr float kBottom = 800.0f;
constexpr float kRainCentreY = 307.0f;
constexpr float kSpriteCentreY = 320.0f;

// The first live slots are kept running; a slot's depth is chosen at the start and survives each
// new placement, which lets the near or far band be fixed once on activation.
std::array<RainDrop, kMaxRainDrops> drops;
RainSettings rain{.direction = kStraightDown, .spread = kDefaultSpread};
std::array<FallingSprite, kMaxFallingSprites> sprites;
FallingSpriteSettings sprite_settings;
std::array<SnowFlake, kMaxSnowFlakes> flakes;
SnowSettings snow;
WeatherSaveWords save_words;

// A fresh draw of [0, 1) from the 15-bit generator.
float R() { return static_cast<float>(platform::rand()) / 32768.0f; }

// A float cut toward zero into an int; a particle right at the eye projects to values no
// int holds, which would make the conversion undefined.
int32_t Trunc(float v) {
  // The negated comparison is also true for NaN, which then yields 0, since only NaN differs from
  // itself; minus infinity takes the lower limit.
  if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int32_t>(v);
}

int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

// A negative bound counts as 0; cast directly it would turn into a huge unsigned range.
uint32_t RandomUpTo(int32_t n) { return RandomBelow(static_cast<uint32_t>(std::max(n, 0))); }

// The view pitch: tenths of a degree, with 6.28 standing for a full turn.
struct View {
  float angle, c, s;
};
// A pitch of 900 gives 1.57 radians, close to a quarter turn, so the view then looks almost along
// the line of fall. A pitch of 0 gives an angle of exactly 0, which the rain code tests for to
// take a shortcut.
View ViewOf(int32_t pitch) {
  const float t = static_cast<float>(pitch) * 6.28f / 3600.0f;
  return {t, std::cos(t), std::sin(t)};
}

// Perspective factor of a point: the distance along the view axis is scaled and inverted, so it
// grows as the point nears the eye. With pitch 0 and d at -400 the distance is 400 and the result
// 1 / 1.8, about 0.556. Points at or behind the eye give 0, which callers treat as not visible and
// which avoids a division by zero.
float KOf(const View& v, float y, float d) {
  const float depth = -d * v.c - y * v.s;
  return depth > 0 ? 1.0f / (0.0045f * depth) : 0.0f;
}

// Scales by k around the middle of a 1024-wide screen, with x stretched by 1.5: k 0.5 and x 100
// give 75 + 512 = 587. The pitch rotates y and d together before scaling, and centre is the row on
// which the view axis lands.
void Project(const View& v, float k, float x, float y, float d, float centre, float* X, float* Y) {
  *X = 1.5f * k * x + 512.0f;
  *Y = k * (y * v.c - d * v.s) + centre;
}

// A vertex of the weather's quads: z 0.5, rhw 1.0, no specular.
QuadVertex Vertex(float x, float y, uint32_t diffuse, float u, float v, uint8_t map) {
  // The coordinates arrive in the 1024 by 640 space used for culling and are mapped only here, so
  // visibility does not depend on the map flag.
  QuadVertex q;
  q.x = map ? MapScreenX(x) : x;
  q.y = map ? MapScreenY(y) : y;
  q.z = 0.5f;
  q.rhw = 1.0f;
  q.diffuse = diffuse;
  q.u = u;
  q.v = v;
  return q;
}

void DrawStrip(platform::IDirect3DDevice9* d, const std::array<QuadVertex, 4>& quad) {
  d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(QuadVertex));
}

// Gives null for a missing object, a missing graphic or an index outside the texture list, so
// callers can pass a cell set's texture number without checking the sheet.
platform::IDirect3DBaseTexture9* TextureOf(const GraphicObject* o, int32_t index) {
  if (o == nullptr || o->graphic == nullptr || index < 0) return nullptr;
  const auto& textures = o->graphic->textures;
  if (static_cast<size_t>(index) >= textures.size()) return nullptr;
  return static_cast<platform::IDirect3DTexture9*>(textures[static_cast<size_t>(index)]);
}

// The live count grows by one particle a frame up to the count and drops to it at once.
void StepLiveCount(int32_t* live, int32_t count) {
  if (*live < count) {
    *live += 1;
  } else if (*live > count) {
    *live = count;
  }
}

// ---- Rain ---------------------------------------------------------------------------------

void ActivateDrop(RainDrop& p) {
  // The band is settled here once, from the depth. Depths run from -1400 up to 600, so -700 splits
  // the range that lies in front of the eye in half at pitch 0. Front drops get a higher base
  // brightness, 100 against 50.
  p.active = 1;
  p.front = p.depth > -700.0f ? 1 : 0;
  p.brightness = p.front ? static_cast<int32_t>(RandomBelow(50)) + 100 : static_cast<int32_t>(RandomBelow(78)) + 50;
}

// Places a drop at the top of its fall; depth, factor, brightness, band and width are kept.
void InitRainDrop(RainDrop& p) {
  // The spread is the full width of the fan, so a drop turns at most half of it to either side of
  // the set direction.
  const float a = (R() - 0.5f) * rain.spread + rain.direction;
  const float c = std::cos(a), s = std::sin(a);
  const float y = -500.0f - R() * 2000.0f;
  float x = (R() - 0.5f) * 2000.0f;
  // Slanted rain starts shifted along its fall line so that it still crosses the screen.
  if (s > 0) x += y / std::tan(a);
  // A sine of exactly 0 skips both shifts, which keeps the tangent from being divided by when it
  // is 0. For a 60 degree fall from y -1000 the shift is about -577, so a drop moving right starts
  // further left and reaches its drawn x when y gets to 0.
  if (s < 0) x -= y / std::tan(a);
  p.visible = 0;
  const float v = (R() - 0.5f) * 0.4f + rain.speed;
  p.vx = c * v;
  p.vy = s * v;
  const float w = p.halfWidth;
  // The side points sit a third of a step behind the head and the tail a full step behind it,
  // which makes a kite whose length follows the speed. Straight down, with speed 9 and half width
  // 1, the sides lie 3 units above the head at x -1 and x +1.
  const float t = x - p.vx / 3, u = y - p.vy / 3;
  p.x = {x, t - s * w, t + s * w, x - p.vx};
  p.y = {y, u - c * w, u + c * w, y - p.vy};
}

// Both bounds are exclusive, and k has to be tested as well because a point behind the eye
// projects to the screen centre and would otherwise pass.
bool OnScreen(float k, float X, float Y) { return k > 0 && X > 0 && X < 1024 && Y > 0 && Y < 640; }

// The four points projected; visible when the head or the tail falls on the screen.
void ProjectDrop(RainDrop& p, const View& v) {
  std::array<float, 4> sx{}, sy{}, k{};
  for (int j = 0; j < 4; ++j) {
    // Without pitch the factor depends on depth alone, so the value computed at the start serves
    // all four points; with pitch, each point has its own distance.
    k[j] = v.angle == 0 ? p.factor : KOf(v, p.y[j], p.depth);
    Project(v, k[j], p.x[j], p.y[j], p.depth, kRainCentreY, &sx[j], &sy[j]);
  }
  // A point behind the eye (k 0) projects onto the centre and is not on the screen.
  if (OnScreen(k[0], sx[0], sy[0]) || OnScreen(k[3], sx[3], sy[3])) {
    p.sx = sx;
    p.sy = sy;
    p.visible = 1;
  } else {
    p.visible = 0;
  }
}

// Moves the whole pool n steps in one jump, which is exact because a drop's velocity is constant.
// The live count is raised to the full count first, so the rain begins dense instead of gaining
// one drop a frame.
void PresimulateRain(int32_t n) {
  rain.live = rain.count;
  const View v = ViewOf(rain.pitch);
  const auto steps = static_cast<float>(n);
  for (int i = 0; i < kMaxRainDrops; ++i) {
    RainDrop& p = drops[static_cast<size_t>(i)];
    if (i < rain.live && !p.active) ActivateDrop(p);
    for (int j = 0; j < 3; ++j) {
      p.x[j] += steps * p.vx;
      p.y[j] += steps * p.vy;
    }
    // The tail is rebuilt from the moved head rather than advanced, giving the same one-step gap
    // that UpdateRain gets by copying the old head.
    p.x[3] = p.x[0] - p.vx;
    p.y[3] = p.y[0] - p.vy;
    if (KOf(v, p.y[0], p.depth) > kNearFactor || p.y[0] > kBottom) {
      InitRainDrop(p);
      continue;
    }
    ProjectDrop(p, v);
  }
}

void DrawRainDrop(platform::IDirect3DDevice9* d, const RainDrop& p, uint8_t map) {
  // The multiplication copies the byte into all four channels: 100 is 0x64 and becomes 0x64646464,
  // so alpha and grey level are always equal.
  const uint32_t colour = static_cast<uint32_t>(ClampByte(p.brightness)) * 0x01010101u;
  std::array<QuadVertex, 4> quad;
  for (size_t j = 0; j < 4; ++j) quad[j] = Vertex(p.sx[j], p.sy[j], colour, 0, 0, map);
  DrawStrip(d, quad);
}

void DrawRainBand(int32_t front, uint8_t map) {
  platform::IDirect3DDevice9* d = GetD3DDevice();
  if (!rain.running || d == nullptr) return;
  SetD3DTexture(nullptr);
  SetBlendState(kBlendKeyRain);
  for (const RainDrop& p : drops) {
    // Drops past the live count can be projected by the presimulation without being active, so
    // both flags are needed here.
    if (p.active && p.visible && p.front == front) DrawRainDrop(d, p, map);
  }
}

// ---- Falling sprites -------------------------------------------------------------------------

std::array<SpriteCellSet, 9> MakeCellSets() {
  std::array<SpriteCellSet, 9> sets{};
  // Sets 0 to 3 read one texture each, as a 4 by 4 grid of cells 63 texels apart starting at texel
  // 1 of a 256-wide sheet. Frame 5 is column 1, row 1, so its corner is 64 / 256 = 0.25 both ways.
  for (int t = 0; t < 4; ++t) {
    SpriteCellSet& s = sets[static_cast<size_t>(t)];
    s.texture = t;
    s.cellPixels = 64;
    s.cellUnits = 63.0f / 256.0f;
    for (int f = 0; f < 16; ++f) {
      s.u[static_cast<size_t>(f)] = static_cast<float>(1 + 63 * (f % 4)) / 256.0f;
      s.v[static_cast<size_t>(f)] = static_cast<float>(1 + 63 * (f / 4)) / 256.0f;
    }
  }
  // Together with the rows these tables play nine neighbouring cells of a six-column sheet forward
  // and then back, so 16 frames loop without a jump. In the first set, frames 0 to 8 run from row
  // 0 column 0 to row 1 column 2, and frames 9 to 15 return to column 1 of row 0.
  constexpr std::array<int, 16> kColumnsA = {0, 1, 2, 3, 4, 5, 0, 1, 2, 1, 0, 5, 4, 3, 2, 1};
  constexpr std::array<int, 16> kColumnsB = {3, 4, 5, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 5, 4};
  constexpr std::array<std::array<int, 16>, 5> kRows = {{
      {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
      {1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1},
      {3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3},
      {4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4},
      {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
  }};
  for (int n = 0; n < 5; ++n) {
    SpriteCellSet& s = sets[static_cast<size_t>(4 + n)];
    // The last set walks the same cells as the first of these five, but on the second texture.
    s.texture = n == 4 ? 1 : 0;
    s.cellPixels = 40;
    s.cellUnits = 40.0f / 256.0f;
    const auto& columns = (n == 1 || n == 3) ? kColumnsB : kColumnsA;
    for (size_t f = 0; f < 16; ++f) {
      // Cells are 40 texels wide and 42 apart: column 2 starts at texel 85, so u is 85 / 256.
      s.u[f] = static_cast<float>(1 + 42 * columns[f]) / 256.0f;
      s.v[f] = static_cast<float>(1 + 42 * kRows[static_cast<size_t>(n)][f]) / 256.0f;
    }
  }
  return sets;
}

// Sprites keep pointers into this table, so its entries must stay in place for as long as the pool
// is in use.
const std::array<SpriteCellSet, 9> cell_sets = MakeCellSets();

// Restarts the fall but leaves depth, cell set, angle and animation as they are. Velocity begins
// equal to its target, so easing does nothing until a target changes or the flutter pulls it
// elsewhere, and fade 0 makes the sprite appear gradually.
void InitFallingSprite(FallingSprite& p) {
  const FallingSpriteSettings& s = sprite_settings;
  p.state = 0;
  p.x = (R() - 0.5f) * 2000.0f;
  p.y = -2000.0f * R();
  p.vx = p.targetX = (R() - 0.5f) * 4.0f + static_cast<float>(s.drift);
  p.vy = p.targetY = (R() - 0.5f) * 0.4f + s.speed;
  p.fade = 0;
  p.visible = 0;
  const float e = (R() - 0.5f) * s.spinRange;
  p.spin = p.spinA = e;
  p.spinB = 3 * e;
}

void Ease(float* value, float goal, float share) { *value += (goal - *value) * share; }

// A small random state machine, advanced once per step. State 0 eases toward the sprite's own
// targets for about two steps on average; state 1 pulls the sideways speed to the common drift for
// about ten, returning to 0 nine times in ten. Otherwise it passes through state 2 into a dive,
// state 3, lasting about twenty steps, and back to 0 through the default case.
void Flutter(FallingSprite& p) {
  const float rho = R();
  const auto drift = static_cast<float>(sprite_settings.drift);
  switch (p.state) {
    case 0:
      Ease(&p.vx, p.targetX, 0.02f);
      Ease(&p.vy, p.targetY, 0.02f);
      Ease(&p.spin, p.spinA, 0.02f);
      if (rho > 0.5f) p.state = 1;
      break;
    case 1:
      Ease(&p.vx, drift, 0.2f);
      Ease(&p.vy, p.targetY, 0.02f);
      Ease(&p.spin, p.spinA, 0.02f);
      if (rho > 0.99f) {
        p.state = 2;
      } else if (rho > 0.9f) {
        p.state = 0;
      }
      break;
    case 2:
      // States 2 and 4 last a single step each, so the scaling of the fall target is applied once
      // per passage and not on each step of the dive.
      p.targetY *= 3;
      p.state = 3;
      break;
    case 3:
      Ease(&p.vx, p.targetX, 0.02f);
      Ease(&p.vy, p.targetY, 0.02f);
      Ease(&p.spin, p.spinB, 0.02f);
      if (rho > 0.95f) p.state = 4;
      break;
    default:
      p.targetY /= 3;
      p.state = 0;
      break;
  }
}

void DrawFallingSprite(platform::IDirect3DDevice9* d, const FallingSprite& p, uint8_t map) {
  const float S = p.size;
  const auto x = static_cast<float>(p.sx), y = static_cast<float>(p.sy);
  const float cx = x + S / 2, cy = y + S / 2;
  const float c = std::cos(p.angle), s = std::sin(p.angle);
  const uint32_t colour = static_cast<uint32_t>(ClampByte(p.alpha)) << 24 | 0xFFFFFFu;
  const SpriteCellSet& cells = *p.cells;
  // The clamp keeps the lookup inside the 16 entries of the cell table.
  const size_t f = static_cast<size_t>(std::clamp(p.frame, 0, 15));
  const float lu = cells.u[f], ru = lu + cells.cellUnits, tv = cells.v[f], bv = tv + cells.cellUnits;
  const std::array<float, 4> X = {x, x + S, x, x + S}, Y = {y, y, y + S, y + S};
  const std::array<float, 4> U = {lu, ru, lu, ru}, V = {tv, tv, bv, bv};
  std::array<QuadVertex, 4> quad;
  for (size_t j = 0; j < 4; ++j) {
    const float dx = X[j] - cx, dy = Y[j] - cy;
    // Rotates each corner around the quad's centre before the screen mapping. A positive angle
    // turns the sprite anticlockwise on screen, because y points down: at a quarter turn the top
    // left corner moves to the bottom left.
    quad[j] = Vertex(cx + dx * c + dy * s, cy + dy * c - dx * s, colour, U[j], V[j], map);
  }
  DrawStrip(d, quad);
}

void DrawFallingSpriteBand(int32_t front, uint8_t map) {
  platform::IDirect3DDevice9* d = GetD3DDevice();
  if (!sprite_settings.running || sprite_settings.object == nullptr || d == nullptr) return;
  SetBlendState(kBlendKeySprite);
  for (const FallingSprite& p : sprites) {
    if (!p.active || !p.visible || p.front != front || p.cells == nullptr) continue;
    // The texture is set per sprite because neighbouring slots may use cell sets from different
    // textures of the same object.
    SetD3DTexture(TextureOf(sprite_settings.object, p.cells->texture));
    DrawFallingSprite(d, p, map);
  }
}

// ---- Snow -------------------------------------------------------------------------------------

void InitSnowFlake(SnowFlake& p) {
  p.visible = 0;
  p.x = (R() - 0.5f) * 2000.0f;
  p.y = -500.0f - R() * 2000.0f;
  p.vx = p.targetX = (R() - 0.5f) * 4.0f;
  p.fade = 0;
  p.vy = p.targetY = (R() - 0.5f) * 0.4f + snow.speed;
}

// Where a flake that is still on its way appears (steps 7 and 8 of a step).
void PlaceFlake(SnowFlake& p, float k, float X, float Y) {
  const int32_t sx = Trunc(X - 16), sy = Trunc(Y - 16);
  // Doubles as a size step and a distance cut: k 0.3 gives 4, anything from 0.6 up gives 9, and k
  // below 1/15, including the 0 of a point behind the eye, gives 0 and hides the flake.
  const int32_t index = std::clamp(Trunc(15 * k), 0, 9);
  const int32_t alpha = ClampByte(Trunc(p.fade * 255));
  // The limits fit a 32-pixel flake: at -31 its last column or row still touches the screen.
  if (sx >= -31 && sx <= 1023 && sy >= -31 && sy <= 639 && index > 0) {
    p.sx = sx;
    p.sy = sy;
    p.alpha = alpha;
    p.visible = 1;
    // Integer division gives ten size steps up to the full picture width; step 4 with a width of
    // 32 gives 160 / 10 = 16.
    p.size = static_cast<float>((index + 1) * snow.width / 10);
  } else {
    p.visible = 0;
  }
}

// Jumps all flakes n steps ahead with their starting velocity. The easing terms add nothing here,
// because StartSnowEffect has just placed the flakes with velocity equal to target. Flakes still
// on their way get full fade at once, since the overall alpha handles the fade-in.
void PresimulateSnow(int32_t n) {
  snow.live = snow.count;
  const View v = ViewOf(snow.pitch);
  const auto steps = static_cast<float>(n);
  for (int i = 0; i < kMaxSnowFlakes; ++i) {
    SnowFlake& p = flakes[static_cast<size_t>(i)];
    if (i < snow.live && !p.active) {
      p.active = 1;
      p.front = p.depth > -700.0f ? 1 : 0;
    }
    p.x += steps * p.vx;
    p.y += steps * p.vy;
    p.vx += steps * 0.02f * (p.targetX - p.vx);
    p.vy += steps * 0.02f * (p.targetY - p.vy);
    const float k = KOf(v, p.y, p.depth);
    float X = 0, Y = 0;
    Project(v, k, p.x, p.y, p.depth, kSpriteCentreY, &X, &Y);
    if (k > snow.nearLimit || p.y > kBottom) {
      // Flakes that the jump carried past the limits still have the fade of 0 from their
      // placement, so they go straight back to the top.
      if (p.fade <= 0) {
        InitSnowFlake(p);
        continue;
      }
      p.fade -= 0.1f;
    } else {
      p.fade = 1.0f;
    }
    PlaceFlake(p, k, X, Y);
  }
}

void DrawSnowFlake(platform::IDirect3DDevice9* d, const SnowFlake& p, uint8_t map) {
  // Combines the flake's own alpha with the fade-in level: 200 under a level of 128 gives 25600 /
  // 255, cut to 100.
  const int32_t a = snow.globalAlpha == 255 ? p.alpha : std::min(255, snow.globalAlpha * p.alpha / 255);
  const uint32_t colour = static_cast<uint32_t>(ClampByte(a)) << 24 | 0xFFFFFFu;
  const auto x = static_cast<float>(p.sx), y = static_cast<float>(p.sy);
  const float S = p.size;
  const std::array<float, 4> X = {x, x + S, x, x + S}, Y = {y, y, y + S, y + S};
  std::array<QuadVertex, 4> quad;
  for (size_t j = 0; j < 4; ++j) quad[j] = Vertex(X[j], Y[j], colour, snow.u[j], snow.v[j], map);
  DrawStrip(d, quad);
}

void DrawSnowBand(int32_t front, uint8_t map) {
  platform::IDirect3DDevice9* d = GetD3DDevice();
  if (!snow.running || snow.object == nullptr || d == nullptr) return;
  SetBlendState(kBlendKeySprite);
  SetD3DTexture(TextureOf(snow.object, 0));
  for (const SnowFlake& p : flakes) {
    if (p.active && p.visible && p.front == front) DrawSnowFlake(d, p, map);
  }
}

void FreeObject(GraphicObject** object) {
  // Clearing the pointer afterwards lets a later load or stop call this again without destroying
  // the object twice.
  if (*object != nullptr) DestroyObject(*object, 1);
  *object = nullptr;
}

}  // namespace

// ---- Rain -------------------------------------------------------------------------------------

void ResetRainEffect() {
  rain.speed = 10.0f;
  rain.count = 256;
  rain.pitch = 0;
  rain.direction = kStraightDown;
  rain.spread = kDefaultSpread;
  rain.widthBase = 100;
  rain.running = 0;
  for (RainDrop& p : drops) p.active = 0;
}

// Returns false only for unknown numbers; types 0, 1, 2 and 7 are accepted and change nothing.
// Speed, direction and spread reach a drop when it is next placed, while the width base is read
// only when the rain starts.
bool SetRainParameter(int32_t type, int32_t a) {
  switch (type) {
    case 0: case 1: case 2: case 7: return true;
    case 3: rain.pitch = a; return true;
    case 4: rain.speed = static_cast<float>(a) * 0.1f; return true;
    case 5: rain.count = std::clamp(a, 0, kMaxRainDrops); return true;
    case 8: rain.widthBase = a; return true;
    // Tenths of a degree away from straight down: 0 gives a quarter turn, and 300 gives 60
    // degrees, which slants the fall to the right.
    case 9: rain.direction = (900.0f - static_cast<float>(a)) / 3600.0f * kTwoPi; return true;
    case 10: rain.spread = static_cast<float>(a) / 3600.0f * kTwoPi; return true;
    default: return false;
  }
}

void StartRainEffect(int32_t steps) {
  if (rain.running) return;
  const int32_t base = rain.widthBase;
  for (RainDrop& p : drops) {
    p.active = 0;
    p.depth = (R() - 0.7f) * 2000.0f;
    // This is the pitch 0 case of KOf, stored so that ProjectDrop and UpdateRain can reuse it;
    // depths of 0 and above get 0 and stay hidden in that view.
    p.factor = -p.depth > 0 ? 1.0f / (0.0045f * -p.depth) : 0.0f;
    // Widened to 64 bits so that a large base cannot overflow the sum. With base 100 and a draw of
    // 30 the half width is (30 + 50) / 100 = 0.8.
    p.halfWidth = static_cast<float>(int64_t{RandomUpTo(base)} + base / 2) / 100.0f;
    InitRainDrop(p);
  }
  rain.live = 0;
  if (steps != 0) PresimulateRain(steps);
  rain.running = 1;
}

// Freezes stepping and drawing but keeps the drops as they are; a later start still seeds the pool
// afresh.
void ClearRainRunning() { rain.running = 0; }

void StopRainEffect() {
  rain.running = 0;
  for (RainDrop& p : drops) p.active = 0;
  rain.live = 0;
}

void UpdateRain() {
  if (!rain.running) return;
  StepLiveCount(&rain.live, rain.count);
  const View v = ViewOf(rain.pitch);
  for (int i = 0; i < kMaxRainDrops; ++i) {
    RainDrop& p = drops[static_cast<size_t>(i)];
    if (i < rain.live) {
      if (!p.active) ActivateDrop(p);
    } else if (!p.active || !p.visible) {
      // Drops above a lowered count finish their fall and then stay still and hidden.
      continue;
    }
    // The old head has to be saved as the new tail before the head moves, otherwise the streak
    // would have no length.
    p.x[3] = p.x[0];
    p.y[3] = p.y[0];
    for (int j = 0; j < 3; ++j) {
      p.x[j] += p.vx;
      p.y[j] += p.vy;
    }
    // The near test uses the head's position from before this step, now held by the tail, while
    // the bottom test uses the new head.
    const float k = v.angle == 0 ? p.factor : KOf(v, p.y[3], p.depth);
    if (k > kNearFactor || p.y[0] > kBottom) {
      InitRainDrop(p);
      continue;
    }
    ProjectDrop(p, v);
  }
}

void DrawRainBack(uint8_t map) { DrawRainBand(0, map); }
void DrawRainFront(uint8_t map) { DrawRainBand(1, map); }

// ---- Falling sprites --------------------------------------------------------------------------

void LoadFallingSprite(const char* name) {
  FreeObject(&sprite_settings.object);
  FallingSpriteSettings& s = sprite_settings;
  s.speed = 12.0f;
  s.spinRange = 0.175f;
  s.kind = 0;
  s.count = 256;
  s.pitch = 0;
  s.running = 0;
  s.drift = 0;
  s.periodBase = 20;
  s.object = CreateObjectFromName(name, -1, nullptr, 0, 1, nullptr);
  if (s.object == nullptr) return;
  s.spriteSize = 63;
  for (FallingSprite& p : sprites) p.active = 0;
}

// Unknown numbers return false, while 0, 1, 2 and 7 are accepted without effect. Kind and period
// base are read when sprites are seeded, so they must be set before the start; sprite size is also
// read at each step.
bool SetFallingSpriteParameter(int32_t type, int32_t a) {
  FallingSpriteSettings& s = sprite_settings;
  switch (type) {
    case 0: case 1: case 2: case 7: return true;
    case 3: s.pitch = a; return true;
    case 4: s.speed = static_cast<float>(a) * 0.1f; return true;
    case 5: s.count = std::clamp(a, 0, kMaxFallingSprites); return true;
    case 8: s.drift = a; return true;
    case 9: s.spriteSize = a; return true;
    case 10: s.spinRange = static_cast<float>(a) / 1000.0f; return true;
    case 11: s.periodBase = a; return true;
    case 12: s.kind = a; return true;
    default: return false;
  }
}

void StartFallingSprites(int32_t) {
  FallingSpriteSettings& s = sprite_settings;
  if (s.running) return;
  if (s.kind == 0 || s.kind == 1 || s.kind == 2) {
    const bool grid6 = s.kind == 2;
    for (FallingSprite& p : sprites) {
      p.active = 0;
      p.depth = (R() - 0.7f) * 2000.0f;
      p.size = static_cast<float>(s.spriteSize);
      InitFallingSprite(p);
      p.cells = grid6 ? &cell_sets[4 + RandomBelow(5)] : &cell_sets[RandomBelow(4)];
      p.frameTimer = 0;
      p.frame = 0;
      // The period base may come from a save: the sum is worked out wide and held in range.
      const int64_t period = grid6 ? static_cast<int64_t>(RandomUpTo(s.periodBase)) + 1
                                   : static_cast<int64_t>(RandomBelow(24)) + s.periodBase - 12;
      p.framePeriod = static_cast<int32_t>(std::clamp<int64_t>(period, INT32_MIN, INT32_MAX));
    }
  }
  // Other kinds leave the sprites as they are; one never given a cell set is neither stepped
  // nor drawn.
  s.live = 0;
  s.running = 1;
}

void ClearFallingSpritesRunning() { sprite_settings.running = 0; }

void StopFallingSprites() {
  sprite_settings.running = 0;
  for (FallingSprite& p : sprites) p.active = 0;
  sprite_settings.live = 0;
  FreeObject(&sprite_settings.object);
}

void UpdateFallingSprites() {
  FallingSpriteSettings& s = sprite_settings;
  if (!s.running) return;
  StepLiveCount(&s.live, s.count);
  const View v = ViewOf(s.pitch);
  const float h = s.kind == 2 ? 20.0f : 32.0f;
  for (int i = 0; i < kMaxFallingSprites; ++i) {
    FallingSprite& p = sprites[static_cast<size_t>(i)];
    // Cell sets are handed out only by a start with kind 0, 1 or 2, so a slot may still have none.
    if (p.cells == nullptr) continue;
    if (i < s.live) {
      if (!p.active) {
        p.active = 1;
        p.front = p.depth > -700.0f ? 1 : 0;
      }
    } else if (!p.active || !p.visible) {
      continue;
    }
    p.frameTimer += 1;
    // The timer is raised before the comparison and starts from 0, so a period of 1 changes the
    // cell on each step.
    if (p.frameTimer == p.framePeriod) {
      p.frame += 1;
      p.frameTimer = 0;
      if (p.frame == p.cells->frames) p.frame = 0;
    }
    p.x += p.vx;
    p.y += p.vy;
    p.angle += p.spin;
    Flutter(p);
    const float sigma = R();
    // On average 6 in 1000 steps draw a new sideways target and 8 in 1000 a new fall target; the
    // flutter then eases toward it, so paths bend without jerks.
    if (sigma > 0.994f) {
      p.targetX = (R() - 0.5f) * 4.0f + static_cast<float>(s.drift);
    } else if (sigma > 0.986f) {
      p.targetY = (R() - 0.5f) * 0.4f + s.speed;
    }
    const float k = KOf(v, p.y, p.depth);
    float X = 0, Y = 0;
    Project(v, k, p.x, p.y, p.depth, kSpriteCentreY, &X, &Y);
    if (k > kNearFactor || p.y > kBottom) {
      // A sprite past the limits keeps moving while it fades by a tenth per step, and is placed
      // anew only once the fade is used up, so it does not vanish abruptly.
      if (p.fade > 0) {
        p.fade -= 0.1f;
      } else {
        InitFallingSprite(p);
        continue;
      }
    } else if (p.fade < 1) {
      p.fade += 0.1f;
    }
    const int32_t sx = Trunc(X - h), sy = Trunc(Y - h);
    const int32_t index = std::clamp(Trunc(15 * k), 0, 9);
    // Repeated steps of 0.1 can end slightly above 1 or below 0, which the byte clamp absorbs.
    const int32_t alpha = ClampByte(Trunc(p.fade * 255));
    const int32_t cell = p.cells->cellPixels;
    if (sx > -cell && sx < 1024 && sy > -cell && sy < 640 && index > 0) {
      p.sx = sx;
      p.sy = sy;
      p.alpha = alpha;
      p.visible = 1;
      // The size follows the perspective continuously, unlike the snow's ten steps: k 0.5 and
      // sprite size 63 give 47.25.
      p.size = 1.5f * k * static_cast<float>(s.spriteSize);
    } else {
      p.visible = 0;
    }
  }
}

void DrawFallingSpritesBack(uint8_t map) { DrawFallingSpriteBand(0, map); }
void DrawFallingSpritesFront(uint8_t map) { DrawFallingSpriteBand(1, map); }

// ---- Snow -------------------------------------------------------------------------------------

void LoadSnowSprite(const char* name) {
  FreeObject(&snow.object);
  snow.speed = 12.0f;
  snow.nearLimit = 12.0f;
  snow.count = 256;
  snow.pitch = 0;
  snow.running = 0;
  snow.fadeIn = 0;
  snow.object = CreateObjectFromName(name, -1, nullptr, 0, 1, nullptr);
  if (snow.object == nullptr) return;
  GetObjectSize(snow.object, &snow.width, &snow.height);
  // The first tile's corners, as the tile geometry of the whole picture gives them.
  snow.u = {0, 1, 0, 1};
  snow.v = {0, 0, 1, 1};
  std::array<int32_t, 1> visible{};
  std::array<float, 8> positions{}, uv{};
  if (snow.object->graphic != nullptr &&
      GetGraphicTileQuads(snow.object->graphic, 0, 0, Rect{0, 0, snow.width, snow.height}, visible, positions,
                          uv) > 0 &&
      visible[0]) {
    // The result holds four u values followed by four v values, in the corner order of the strip.
    snow.u = {uv[0], uv[1], uv[2], uv[3]};
    snow.v = {uv[4], uv[5], uv[6], uv[7]};
  }
  for (SnowFlake& p : flakes) p.active = 0;
}

bool SetSnowParameter(int32_t type, int32_t a) {
  switch (type) {
    case 0: case 1: case 2: return true;
    case 3: snow.pitch = a; return true;
    case 4: snow.speed = static_cast<float>(a) * 0.1f; return true;
    case 5: snow.count = std::clamp(a, 0, kMaxSnowFlakes); return true;
    case 7: snow.fadeIn = a; return true;
    case 8: snow.nearLimit = static_cast<float>(a) * 0.1f; return true;
    default: return false;
  }
}

// Width, speed and the fade-in duration are read here, so the sprite must be loaded and the
// parameters set beforehand. With a fade-in, the snow is moved 100 steps ahead so that a full
// snowfall fades in; without one, it gathers flake by flake at full alpha.
void StartSnowEffect(int32_t) {
  if (snow.running) return;
  for (SnowFlake& p : flakes) {
    p.active = 0;
    p.depth = (R() - 0.7f) * 2000.0f;
    p.size = static_cast<float>(snow.width);
    InitSnowFlake(p);
  }
  snow.live = 0;
  if (snow.fadeIn != 0) {
    PresimulateSnow(100);
    snow.globalAlpha = 0;
    snow.fadeStart = GetFrameTime();
  } else {
    snow.globalAlpha = 255;
  }
  snow.running = 1;
}

void ClearSnowRunning() { snow.running = 0; }

void StopSnowEffect() {
  snow.running = 0;
  for (SnowFlake& p : flakes) p.active = 0;
  snow.live = 0;
  FreeObject(&snow.object);
}

void UpdateSnow() {
  if (!snow.running) return;
  StepLiveCount(&snow.live, snow.count);
  const View v = ViewOf(snow.pitch);
  for (int i = 0; i < kMaxSnowFlakes; ++i) {
    SnowFlake& p = flakes[static_cast<size_t>(i)];
    if (i < snow.live) {
      if (!p.active) {
        p.active = 1;
        p.front = p.depth > -700.0f ? 1 : 0;
      }
    } else if (!p.active || !p.visible) {
      continue;
    }
    p.x += p.vx;
    p.y += p.vy;
    Ease(&p.vx, p.targetX, 0.02f);
    Ease(&p.vy, p.targetY, 0.02f);
    const float sigma = R();
    if (sigma > 0.994f) {
      p.targetX = (R() - 0.5f) * 4.0f;
    } else if (sigma > 0.986f) {
      p.targetY = (R() - 0.5f) * 0.4f + snow.speed;
    }
    const float k = KOf(v, p.y, p.depth);
    float X = 0, Y = 0;
    Project(v, k, p.x, p.y, p.depth, kSpriteCentreY, &X, &Y);
    if (k > snow.nearLimit || p.y > kBottom) {
      if (p.fade > 0) {
        p.fade -= 0.1f;
      } else {
        InitSnowFlake(p);
        continue;
      }
    } else if (p.fade < 1) {
      p.fade += 0.1f;
    }
    PlaceFlake(p, k, X, Y);
  }
  if (snow.fadeIn != 0 && snow.globalAlpha < 255) {
    const double elapsed = static_cast<double>(GetFrameTime()) - snow.fadeStart;
    // Worked out in double so that the product cannot overflow. With a duration of 2000, an
    // elapsed time of 500 gives 63.75, rounded to 64; at 255 the outer test stops further updates.
    const double level = std::round(elapsed * 255.0 / snow.fadeIn);
    snow.globalAlpha = static_cast<int32_t>(std::clamp(level, 0.0, 255.0));
  }
}

void DrawSnowBack(uint8_t map) { DrawSnowBand(0, map); }
void DrawSnowFront(uint8_t map) { DrawSnowBand(1, map); }

// ---- Shared -----------------------------------------------------------------------------------

void StopAllWeather() {
  StopSnowEffect();
  StopRainEffect();
  StopFallingSprites();
}

void ApplySnowPreset(int32_t preset) {
  static constexpr std::array<std::array<int32_t, 2>, 9> kPresets = {{
      {32, 60}, {128, 60}, {256, 60}, {32, 120}, {128, 120}, {256, 120}, {32, 240}, {128, 240}, {256, 240},
  }};
  // The unsigned cast keeps the remainder from being negative, so it is a valid index once it
  // passes the size test. Preset 102 raises the near limit to 24.0, letting flakes come twice as
  // close as the default 12.0, and selects 256 flakes at speed 6.0.
  const auto p = static_cast<uint32_t>(preset);
  if (p >= 100) SetSnowParameter(8, 240);
  if (p % 100 < kPresets.size()) {
    SetSnowParameter(5, kPresets[p % 100][0]);
    SetSnowParameter(4, kPresets[p % 100][1]);
  }
}

WeatherSaveWords& GetWeatherSaveWords() { return save_words; }

int32_t RestartWeatherAfterLoad(int32_t what) {
  int32_t started = 0;
  const WeatherSaveWords& w = save_words;
  if ((what & 0x2) && w.snow[0] != 0) {
    // The load comes first because it resets pitch, speed, count and fade-in to their defaults.
    LoadSnowSprite("snow.epa");
    ApplySnowPreset(w.snow[1]);
    SetSnowParameter(3, w.snow[2]);
    SetSnowParameter(7, w.snow[3]);
    StartSnowEffect(100);
    started |= 0x2;
  }
  if ((what & 0x4) && w.rain[0] != 0) {
    ResetRainEffect();
    // Parameter numbers for words 1 to 6 in order: pitch, count, direction, spread, one that is
    // accepted without effect, and speed. The width base is not among them and keeps the value
    // from the reset.
    constexpr std::array<int32_t, 6> kTypes = {3, 5, 9, 10, 7, 4};
    for (size_t i = 0; i < kTypes.size(); ++i) SetRainParameter(kTypes[i], w.rain[i + 1]);
    StartRainEffect(0);
    started |= 0x4;
  }
  if ((what & 0x8) && w.sprites[0] != 0) {
    const int32_t type = w.sprites[0];
    if (type == 100 || type == 101) {
      LoadFallingSprite(type == 100 ? "sys_leaf.epa" : "sys_confetti.epa");
      // After the load, which would put the kind back to the 4 x 4 sets.
      if (type == 101) SetFallingSpriteParameter(12, 2);
      // Words 1 to 7 hold pitch, sprite size, speed, drift, spin range, period base and count, in
      // that order.
      constexpr std::array<int32_t, 7> kTypes = {3, 9, 4, 8, 10, 11, 5};
      for (size_t i = 0; i < kTypes.size(); ++i) SetFallingSpriteParameter(kTypes[i], w.sprites[i + 1]);
    } else {
      static constexpr std::array<const char*, 4> kNames = {"sakura.epa", "sakura2.epa", "sakura3.epa", "sakura.epa"};
      // Pitch and drift for types 1 to 4. Type 2 looks almost along the fall, so its sprites grow
      // toward the viewer, while types 1 and 3 drift to the right and type 4 to the left.
      static constexpr std::array<std::array<int32_t, 2>, 4> kPresets = {{{0, 10}, {900, 0}, {0, 10}, {0, -10}}};
      if (type >= 1 && type <= 4) {
        LoadFallingSprite(kNames[static_cast<size_t>(type - 1)]);
        SetFallingSpriteParameter(3, kPresets[static_cast<size_t>(type - 1)][0]);
        SetFallingSpriteParameter(8, kPresets[static_cast<size_t>(type - 1)][1]);
      }
      SetFallingSpriteParameter(5, w.sprites[3]);
      SetFallingSpriteParameter(4, w.sprites[2]);
      SetFallingSpriteParameter(9, w.sprites[1]);
      SetFallingSpriteParameter(10, 314);
      SetFallingSpriteParameter(11, 2);
    }
    StartFallingSprites(100);
    started |= 0x8;
  }
  return started;
}

const RainSettings& GetRainSettings() { return rain; }
const std::array<RainDrop, kMaxRainDrops>& GetRainDrops() { return drops; }
const FallingSpriteSettings& GetFallingSpriteSettings() { return sprite_settings; }
const std::array<FallingSprite, kMaxFallingSprites>& GetFallingSprites() { return sprites; }
const SnowSettings& GetSnowSettings() { return snow; }
const std::array<SnowFlake, kMaxSnowFlakes>& GetSnowFlakes() { return flakes; }
// An index outside 0 to 8 gives the nearest valid set.
const SpriteCellSet& GetSpriteCellSet(int index) { return cell_sets[static_cast<size_t>(std::clamp(index, 0, 8))]; }

}  // namespace kirto
