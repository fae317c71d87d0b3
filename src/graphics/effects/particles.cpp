/*
 * Simulates the emitters' particles and turns them into screen rectangles. UpdateParticleSystem
 * carries a frame through: Gust sets the wind, StepEmitter spawns, moves and retires particles,
 * and ProjectAll runs the live ones through the cameras into the shared billboard list, handing
 * the same records to the trails. DrawParticleLayer later draws from that list. An emitter moves
 * only once StartParticleSystem has started it, and CreateParticleEmitter stops it again. Saving
 * writes settings and parameters; loading rebuilds objects, matrices and size slopes through the
 * ordinary create and set calls.
 */
#include "graphics/effects/particles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/byte_io.h"
#include "common/geometry.h"
#include "graphics/effects/particle_trails.h"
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

// The projection adds this centre, so its coordinates cover 1024 by 640 until MapScreenX and
// MapScreenY convert them for drawing.
constexpr float kScreenCentreX = 512.0f;
constexpr float kScreenCentreY = 320.0f;

ParticleSettings settings;
std::vector<std::unique_ptr<ParticleEmitter>> emitters;
// Held by value: a push_back may move the cameras, so a pointer from FindCamera must not be kept
// across SetParticleCamera. Emitters sit behind unique_ptr and stay where they are.
std::vector<ParticleCamera> cameras;
// Only the first billboard_count entries belong to the current list; those after them may be left
// from earlier frames.
std::array<ParticleBillboard, kMaxParticleBillboards> billboards;
int32_t billboard_count = 0;
uint8_t running = 0;
std::array<float, 3> wind{};
int32_t gust_countdown = 0;
// FreeParticleSystem does not reset it, so a trail that outlives the system is not picked up by a
// new particle with an old serial.
int32_t serial_counter = 0;

// Floats are stored as their bit pattern, so a value comes back from a save block exactly as it
// went in.
float TakeF32(ByteReader& r) { return std::bit_cast<float>(r.U32()); }
void PutF32(ByteWriter& w, float v) { w.U32(std::bit_cast<uint32_t>(v)); }

// A fresh draw of [0, 1) from the 15-bit generator.
float R() { return static_cast<float>(platform::rand()) / 32768.0f; }

// The countdowns draw from [0, n); an interval given the wrong way round draws 0.
int32_t RandomUpTo(int32_t n) { return static_cast<int32_t>(RandomBelow(static_cast<uint32_t>(std::max(n, 0)))); }

// A spawn countdown from [lo, hi], worked out in 64 bits: the interval comes from the script
// or a save block, and its width or the draw added to lo may not fit an int.
int32_t DrawCountdown(int32_t lo, int32_t hi) {
  // An interval of 2 to 5 gives a span of 4, a draw of 0 to 3 and a countdown of 2 to 5. With 5 to
  // 2 the span of -2 is raised to 0, the draw is 0 and the countdown is 5.
  const int64_t span = std::clamp<int64_t>(int64_t{hi} - lo + 1, 0, UINT32_MAX);
  const int64_t v = int64_t{lo} + RandomBelow(static_cast<uint32_t>(span));
  return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

ParticleEmitter* FindEmitter(int32_t id) {
  for (auto& e : emitters) {
    if (e->id == id) return e.get();
  }
  return nullptr;
}

ParticleCamera* FindCamera(int32_t id) {
  for (ParticleCamera& c : cameras) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Also clears the size, so an emitter whose next graphic fails to load does not keep the old
// one's. Calling it with no object does nothing.
void DestroyEmitterObject(ParticleEmitter& e) {
  if (e.object == nullptr) return;
  // Trails keep the emitter's object for drawing; they must not outlive it holding it.
  ForgetTrailObject(e.object);
  DestroyObject(e.object, 1);
  e.object = nullptr;
  e.width = e.height = 0;
}

// ---- Cameras ----------------------------------------------------------------------------------

void BuildMatrix(ParticleCamera& c) {
  // Builds a rotation from the three angles; with all of them 0 it is the identity.
  // ProjectParticle multiplies the offset from the camera by the columns of m, not by its rows.
  const float sa = std::sin(c.angles[0]), ka = std::cos(c.angles[0]);
  const float sb = std::sin(c.angles[1]), kb = std::cos(c.angles[1]);
  const float sc = std::sin(c.angles[2]), kc = std::cos(c.angles[2]);
  c.m[0] = {kb * kc, kb * sc, -sb};
  c.m[1] = {kc * sa * sb - ka * sc, ka * kc + sc * sa * sb, sa * kb};
  c.m[2] = {sa * sc + kc * ka * sb, sc * ka * sb - sa * kc, ka * kb};
}

void DeriveFocusDepth(ParticleCamera& c) {
  float depth = 0;
  for (size_t i = 0; i < 3; ++i) depth += c.m[2][i] * (settings.focus[i] - c.position[i]);
  c.focusDepth = depth;
}

// The size falls along a line through (near, size near) and (far, size far) and reaches 0 at
// s0. Equal sizes have no such point: they stay the same size out to the far distance.
void DeriveSizeSlope(ParticleCamera& c) {
  if (c.sizeFar != 0 && c.sizeNear == c.sizeFar) {
    c.s0 = c.farDistance;
    c.s1 = 0;
    return;
  }
  // Near 100 at size 2 and far 500 at size 1 give s0 = (500 * 2 - 100 * 1) / (2 - 1) = 900 and s1
  // = 2 / 800 = 0.0025. At distance 500 the size is then (900 - 500) * 0.0025 = 1.
  c.s0 = c.sizeFar != 0 ? (c.farDistance * c.sizeNear - c.nearDistance * c.sizeFar) / (c.sizeNear - c.sizeFar)
                        : c.farDistance;
  c.s1 = c.sizeNear / (c.s0 - c.nearDistance);
}

// ---- Particles --------------------------------------------------------------------------------

void ResetParticle(const ParticleEmitter& e, Particle& p) {
  p.fade = 1.0f;
  // The range is the full width of the box around the centre: centre 50 and range 100 give 0 up to
  // 100. Velocity and wind response are scaled by 0.5 up to 1.5, so particles of one emitter do
  // not move in step.
  for (size_t i = 0; i < 3; ++i) p.position[i] = (R() - 0.5f) * e.params.range[i] + e.params.centre[i];
  for (size_t i = 0; i < 3; ++i) p.velocity[i] = (R() + 0.5f) * e.params.velocity[i];
  p.drift = {};
  p.windFactor = (R() + 0.5f) * e.params.windResponse;
  // A new serial for the slot's next life: the trail follows the serial, so the old ribbon is not
  // joined to the new start position.
  p.serial = NextParticleSerial();
  p.life = e.particleLife;
  p.live = 0;
}

void StartEmitter(ParticleEmitter& e) {
  for (Particle& p : e.particles) ResetParticle(e, p);
  e.liveCount = 0;
  e.spawnCounter = 0;
  // With a countdown of 1 the first StepEmitter call already spawns a particle; later countdowns
  // come from the interval.
  e.spawnCountdown = 1;
  e.started = 1;
}

// A particle that was live is finished: the count drops, never below nothing (particles
// above a lowered maximum still finish after the count was cut to it).
void FinishParticle(ParticleEmitter& e, Particle& p) {
  ResetParticle(e, p);
  e.liveCount = std::max(0, e.liveCount - 1);
}

// A simplified step for filling an emitter before it is shown: one more particle each call up to
// the maximum, without the spawn countdown, and no wind, turbulence, ageing or fading.
void PreRoll(ParticleEmitter& e) {
  if (e.liveCount < e.params.maxCount) e.liveCount += 1;
  for (int j = 0; j < kMaxEmitterParticles; ++j) {
    Particle& p = e.particles[static_cast<size_t>(j)];
    if (j < e.liveCount) p.live = 1;
    if (!p.live) continue;
    for (size_t i = 0; i < 3; ++i) p.position[i] += p.velocity[i];
    if (p.position[1] > kParticleFloor) {
      // liveCount is left alone here, so the next step switches this slot on again at its new
      // start position.
      ResetParticle(e, p);
    } else {
      p.velocity[1] += (e.params.targetVy - p.velocity[1]) * e.params.easing;
    }
  }
}

void StepEmitter(ParticleEmitter& e) {
  const EmitterParams& q = e.params;
  if (e.liveCount < q.maxCount) {
    e.spawnCounter += 1;
    // A countdown of 3 spawns on the third step after the last spawn. The counter stands still
    // while the emitter is at its maximum.
    if (e.spawnCounter >= e.spawnCountdown) {
      e.liveCount += 1;
      e.spawnCounter = 0;
      e.spawnCountdown = DrawCountdown(q.intervalMin, q.intervalMax);
    }
  } else if (e.liveCount > q.maxCount) {
    e.liveCount = q.maxCount;
  }
  for (int j = 0; j < kMaxEmitterParticles; ++j) {
    Particle& p = e.particles[static_cast<size_t>(j)];
    // Spawning only raises liveCount; this is where the slot itself comes alive, at the place
    // ResetParticle gave it. A slot that finished comes back the same way in a later step.
    if (j < e.liveCount) p.live = 1;
    if (!p.live) continue;
    for (size_t i = 0; i < 3; ++i) p.position[i] += p.velocity[i] + p.drift[i];
    // World y grows downward. A particle past the floor or out of life loses a tenth of its fade a
    // step and keeps moving meanwhile, so it vanishes over about ten steps before its slot is
    // reset.
    if (p.position[1] > kParticleFloor || p.life <= 0) {
      if (p.fade > 0) {
        p.fade -= 0.1f;
      } else {
        FinishParticle(e, p);
        continue;
      }
    }
    p.life -= 1;
    // Closes a fixed share of the gap to the target: from 2 toward 4 with an easing of 0.25 gives
    // 2.5, then 2.875.
    p.velocity[1] += (q.targetVy - p.velocity[1]) * q.easing;
    if (q.turbulence != 0) {
      // The strength follows the vertical speed and is taken before that speed changes. The
      // sideways velocity is replaced outright by a draw from -k to k, while the vertical one is
      // only nudged.
      const float k = q.turbulence * p.velocity[1];
      p.velocity[0] = (static_cast<float>(platform::rand()) / 16384.0f - 1.0f) * k;
      p.velocity[2] = (static_cast<float>(platform::rand()) / 16384.0f - 1.0f) * k;
      p.velocity[1] += (static_cast<float>(platform::rand()) / 16384.0f - 1.0f) * k;
    }
    const float s = (R() + 0.5f) * p.windFactor;
    // The drift covers a tenth of the way to the scaled wind each step, so a new gust builds up
    // gradually: toward 10 it goes 0, 1, 1.9.
    for (size_t i = 0; i < 3; ++i) p.drift[i] += (wind[i] * s - p.drift[i]) * 0.1f;
  }
}

void Gust() {
  if (gust_countdown > 0) {
    gust_countdown -= 1;
    return;
  }
  // Each axis has its own draw, so the wind can fall anywhere in the box spanned by windB and
  // windA, not just on the line between them.
  for (size_t i = 0; i < 3; ++i) wind[i] = settings.windB[i] + R() * (settings.windA[i] - settings.windB[i]);
  // The draw adds 0 to 89, so a wind lasts between 10 and 99 updates, counting the one that set
  // it.
  gust_countdown = 9 + RandomUpTo(90);
}

// ---- Projection and billboards ----------------------------------------------------------------

// The camera's view of a particle, or false when it shows nothing. Values from a save block
// or a script may make any of the quotients infinite or not a number: such a particle shows
// nothing rather than a billboard of no size or of no place.
bool ProjectParticle(const ParticleCamera& c, const Particle& p, float w, float h, ParticleBillboard* b) {
  float g = c.intensity * p.fade;
  // Written as a negated comparison so that a NaN is rejected too; the tests below rely on the
  // same form.
  if (!(g > 0)) return false;
  float d[3];
  for (size_t i = 0; i < 3; ++i) d[i] = p.position[i] - c.position[i];
  const float u = d[0] * c.m[0][0] + d[1] * c.m[1][0] + d[2] * c.m[2][0];
  const float v = d[0] * c.m[0][1] + d[1] * c.m[1][1] + d[2] * c.m[2][1];
  const float o = c.fixedDepthOn ? c.fixedDepth : d[0] * c.m[0][2] + d[1] * c.m[1][2] + d[2] * c.m[2][2];
  if (!(o > 0)) return false;
  const float r = std::sqrt(u * u + v * v + o * o);
  if (!std::isfinite(r)) return false;
  // Beyond s0 the size line would go below 0. A fixed depth skips this test.
  if (!c.fixedDepthOn && r > c.s0) return false;
  const float x = c.focal * u / o + kScreenCentreX;
  const float y = c.focal * v / o + kScreenCentreY;
  const float sw = c.sizeNear * w, sh = c.sizeNear * h;
  // The limits are the 1024 by 640 area with 50 added on every side. The test uses the full width
  // and height at the near size, though the drawn box reaches only half its size from the centre,
  // so a partly visible particle is kept.
  if (!(x - sw < 1074.0f) || !(x + sw >= -50.0f) || !(y - sh < 690.0f) || !(y + sh >= -50.0f)) return false;
  // Near 100 and fade-in end 200 give half the level at depth 150. Nearer than the near distance
  // or past the far one the factor turns negative, and the test after this drops the particle.
  if (o <= c.fadeInEnd) {
    g = g * (o - c.nearDistance) / (c.fadeInEnd - c.nearDistance);
  } else if (o >= c.fadeOutStart) {
    g = g * (c.farDistance - o) / (c.farDistance - c.fadeOutStart);
  }
  if (!(g > 0)) return false;
  // Equal sizes have a slope of 0, for which the line would give size 0, so the constant size is
  // taken directly.
  const float size = c.s1 == 0 && c.sizeNear == c.sizeFar ? c.sizeNear : (c.s0 - r) * c.s1;
  if (!std::isfinite(size) || !std::isfinite(size * std::max(w, h))) return false;
  *b = ParticleBillboard{};
  b->inFront = o < c.focusDepth ? 1 : 0;
  b->x = x;
  b->y = y;
  b->distance = r;
  b->alpha = g;
  b->size = size;
  return true;
}

// The box and the colour of a billboard drawn with the emitter's object.
void CompleteBillboard(const ParticleEmitter& e, ParticleBillboard& b) {
  b.object = e.object;
  b.halfWidth = e.width * b.size * 0.5f;
  b.halfHeight = e.height * b.size * 0.5f;
  b.left = b.x - b.halfWidth;
  b.right = b.x + b.halfWidth;
  b.top = b.y - b.halfHeight;
  b.bottom = b.y + b.halfHeight;
  // An intensity above 255 / 255 gives alphas above 1, which would carry into the colour
  // bytes: the level stops at a full byte.
  const auto level = static_cast<uint32_t>(std::clamp(b.alpha * 255.0f, 0.0f, 255.0f));
  // An alpha of 0.5 gives level 127: 0x7F7F7F7F for a nonzero kind, which scales the colour along
  // with the alpha, and 0x7FFFFFFF for kind 0, which stays white and changes only the alpha.
  b.colour = e.object != nullptr && e.object->kind != 0 ? level * 0x01010101u : level << 24 | 0xFFFFFFu;
}

// Billboards are kept in the order produced and sorted by distance once the frame's are in:
// the same order as inserting each before the first farther one, without moving the list
// for every billboard.
bool AddBillboard(const ParticleBillboard& b) {
  if (billboard_count >= kMaxParticleBillboards) return false;
  billboards[static_cast<size_t>(billboard_count++)] = b;
  return true;
}

// Equal distances keep the order camera, emitter, slot. ProjectParticle lets no NaN distance
// through, which the comparison needs to be a valid ordering.
void SortBillboards() {
  std::stable_sort(billboards.begin(), billboards.begin() + billboard_count,
                   [](const ParticleBillboard& a, const ParticleBillboard& b) { return a.distance < b.distance; });
}

void ProjectAll() {
  for (const ParticleCamera& c : cameras) {
    if (!(c.intensity > 0)) continue;
    for (auto& e : emitters) {
      if (e->object == nullptr) continue;
      // Live particles in slots from liveCount up still move in StepEmitter but are not projected.
      const int32_t n = std::min(e->liveCount, kMaxEmitterParticles);
      for (int32_t j = 0; j < n; ++j) {
        const Particle& p = e->particles[static_cast<size_t>(j)];
        if (!p.live) continue;
        ParticleBillboard b;
        if (!ProjectParticle(c, p, e->width, e->height, &b)) continue;
        CompleteBillboard(*e, b);
        AddBillboard(b);
        // Runs even when AddBillboard found the list full, so trails go on growing. A particle
        // seen by two cameras adds two points under one serial.
        AddTrailPoint(p.serial, b);
      }
    }
  }
  SortBillboards();
}

platform::IDirect3DBaseTexture9* TextureOf(const GraphicObject* o) {
  if (o == nullptr || o->graphic == nullptr || o->graphic->textures.empty()) return nullptr;
  return static_cast<platform::IDirect3DTexture9*>(o->graphic->textures[0]);
}

// The texture coordinates of the object's first tile: u of its four corners, then v.
std::array<float, 8> FirstTileCoords(const GraphicObject* o) {
  // The fallback covers the whole texture. The corners run top left, top right, bottom left,
  // bottom right, the order DrawBillboards gives its strip vertices.
  std::array<float, 8> uv = {0, 1, 0, 1, 0, 0, 1, 1};
  if (o == nullptr || o->graphic == nullptr) return uv;
  std::array<int32_t, 1> visible{};
  std::array<float, 8> positions{}, coords{};
  if (GetGraphicTileQuads(o->graphic, 0, 0, Rect{0, 0, o->width, o->height}, visible, positions, coords) > 0)
    uv = coords;
  return uv;
}

void DrawBillboards(uint8_t front) {
  platform::IDirect3DDevice9* d = GetD3DDevice();
  if (!running || d == nullptr) return;
  const GraphicObject* bound = nullptr;
  std::array<float, 8> uv{};
  for (int32_t i = 0; i < billboard_count; ++i) {
    const ParticleBillboard& b = billboards[static_cast<size_t>(i)];
    if (b.inFront != front || b.object == nullptr) continue;
    // Texture, blend state and coordinates are set only when the object changes, so a run of
    // billboards from one emitter shares them.
    if (b.object != bound) {
      bound = b.object;
      SetD3DTexture(TextureOf(b.object));
      SetBlendState(b.object->kind & kKindBlendKeyMask);
      uv = FirstTileCoords(b.object);
    }
    const std::array<float, 4> xs = {b.left, b.right, b.left, b.right};
    const std::array<float, 4> ys = {b.top, b.top, b.bottom, b.bottom};
    std::array<QuadVertex, 4> quad;
    for (size_t k = 0; k < 4; ++k) {
      quad[k].x = MapScreenX(xs[k]);
      quad[k].y = MapScreenY(ys[k]);
      quad[k].diffuse = b.colour;
      quad[k].u = uv[k];
      quad[k].v = uv[k + 4];
    }
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(QuadVertex));
  }
}

// ---- Save block -------------------------------------------------------------------------------

void PutRecord(ByteWriter& w, const ParticleCamera& c) {
  // The order must match TakeRecord field for field. The fixed depth is not written, and the
  // matrix, focus depth and size slope are derived again on loading.
  w.I32(c.id);
  for (float v : {c.position[0], c.position[1], c.position[2], c.angles[0], c.angles[1], c.angles[2],
                  c.nearDistance, c.fadeInEnd, c.farDistance, c.fadeOutStart, c.focal, c.sizeFar, c.sizeNear,
                  c.intensity})
    PutF32(w, v);
}

ParticleCameraRecord TakeRecord(ByteReader& r) {
  ParticleCameraRecord c;
  for (float* v : {&c.x, &c.y, &c.z, &c.a, &c.b, &c.c, &c.nearDistance, &c.fadeInEnd, &c.farDistance,
                   &c.fadeOutStart, &c.focal, &c.sizeFar, &c.sizeNear, &c.intensity})
    *v = TakeF32(r);
  return c;
}

}  // namespace

// ---- Parameter blocks -------------------------------------------------------------------------

EmitterParams DecodeEmitterParams(const uint8_t* block) {
  EmitterParams p;
  std::memcpy(p.name.data(), block, kEmitterNameSize);
  // The name goes on to CreateObjectFromName as a C string, so it must end within the array even
  // if the block has no NUL.
  p.name[kEmitterNameSize - 1] = '\0';
  ByteReader r(block + kEmitterNameSize, kEmitterParamsSize - kEmitterNameSize);
  p.maxCount = r.I32();
  for (auto* v : {&p.centre, &p.range, &p.velocity})
    for (float& f : *v) f = TakeF32(r);
  p.easing = TakeF32(r);
  p.targetVy = TakeF32(r);
  p.windResponse = TakeF32(r);
  p.turbulence = TakeF32(r);
  p.intervalMin = r.I32();
  p.intervalMax = r.I32();
  return p;
}

void EncodeEmitterParams(const EmitterParams& p, uint8_t* block) {
  std::memcpy(block, p.name.data(), kEmitterNameSize);
  ByteWriter w(block + kEmitterNameSize, kEmitterParamsSize - kEmitterNameSize);
  w.I32(p.maxCount);
  for (const auto* v : {&p.centre, &p.range, &p.velocity})
    for (float f : *v) PutF32(w, f);
  PutF32(w, p.easing);
  PutF32(w, p.targetVy);
  PutF32(w, p.windResponse);
  PutF32(w, p.turbulence);
  w.I32(p.intervalMin);
  w.I32(p.intervalMax);
}

// ---- Emitters ---------------------------------------------------------------------------------

ParticleSettings& GetParticleSettings() { return settings; }

bool CreateParticleEmitter(int32_t id, const uint8_t* block) {
  ParticleEmitter* e = FindEmitter(id);
  if (e == nullptr) {
    emitters.push_back(std::make_unique<ParticleEmitter>());
    e = emitters.back().get();
    e->id = id;
  }
  // The old object goes before the new parameters are read, so calling this again for a known id
  // replaces the graphic without leaking it.
  DestroyEmitterObject(*e);
  e->params = DecodeEmitterParams(block);
  // Whatever happens to the graphic, the particles are stopped and the count is in range.
  for (Particle& p : e->particles) p.live = 0;
  // The maximum comes unchecked from the block; above 1024 it would let liveCount pass the end of
  // the particle array.
  e->params.maxCount = std::clamp(e->params.maxCount, 0, kMaxEmitterParticles);
  e->liveCount = 0;
  e->started = 0;
  e->object = CreateObjectFromName(e->params.name.data(), 0, nullptr, 0, 1, nullptr);
  if (e->object == nullptr) return false;
  e->object->flags |= kObjectChild;
  int32_t w = 0, h = 0;
  GetObjectSize(e->object, &w, &h);
  e->width = static_cast<float>(w);
  e->height = static_cast<float>(h);
  return true;
}

bool SetParticleEmitterParams(int32_t id, int32_t type, int32_t a, int32_t b, int32_t c) {
  ParticleEmitter* e = FindEmitter(id);
  if (e == nullptr) return false;
  switch (type) {
    case 1:
      e->params.intervalMin = a;
      e->params.intervalMax = b;
      // The new countdown applies at once, but the steps already counted still stand toward it.
      e->spawnCountdown = DrawCountdown(a, b);
      return true;
    case 2:
      // In thousandths: 1500 becomes 1.5. Particles in flight keep their velocity; the new base is
      // read when a slot is next reset.
      e->params.velocity = {static_cast<float>(a) / 1000.0f, static_cast<float>(b) / 1000.0f,
                            static_cast<float>(c) / 1000.0f};
      return false;
    default: return false;
  }
}

// ---- Cameras ----------------------------------------------------------------------------------

bool SetParticleCamera(int32_t id, const ParticleCameraRecord& r) {
  ParticleCamera* c = FindCamera(id);
  if (c == nullptr) {
    cameras.push_back(ParticleCamera{});
    c = &cameras.back();
    c->id = id;
  }
  c->position = {r.x, r.y, r.z};
  c->angles = {r.a, r.b, r.c};
  c->nearDistance = r.nearDistance;
  c->fadeInEnd = r.fadeInEnd;
  c->farDistance = r.farDistance;
  c->fadeOutStart = r.fadeOutStart;
  c->focal = r.focal;
  c->sizeFar = r.sizeFar;
  c->sizeNear = r.sizeNear;
  c->intensity = r.intensity;
  // The focus depth reads the matrix, so the matrix must be built first. Changing the settings'
  // focus later has no effect on a camera until it is set, moved or rotated.
  BuildMatrix(*c);
  DeriveFocusDepth(*c);
  DeriveSizeSlope(*c);
  return true;
}

bool MoveParticleCamera(int32_t id, int32_t set, float x, float y, float z) {
  ParticleCamera* c = FindCamera(id);
  if (c == nullptr) return false;
  const std::array<float, 3> v = {x, y, z};
  for (size_t i = 0; i < 3; ++i) c->position[i] = set ? v[i] : c->position[i] + v[i];
  DeriveFocusDepth(*c);
  return true;
}

bool RotateParticleCamera(int32_t id, int32_t set, float a, float b, float cc) {
  ParticleCamera* c = FindCamera(id);
  if (c == nullptr) return false;
  const std::array<float, 3> v = {a, b, cc};
  for (size_t i = 0; i < 3; ++i) c->angles[i] = set ? v[i] : c->angles[i] + v[i];
  BuildMatrix(*c);
  DeriveFocusDepth(*c);
  return true;
}

bool SetParticleCameraIntensity(int32_t id, int32_t set, float value) {
  ParticleCamera* c = FindCamera(id);
  if (c == nullptr) return false;
  c->intensity = set ? value : c->intensity + value;
  return true;
}

bool SetParticleCameraFixedDepth(int32_t id, int32_t flag, float depth) {
  ParticleCamera* c = FindCamera(id);
  if (c == nullptr) return false;
  c->fixedDepthOn = flag;
  c->fixedDepth = depth;
  return true;
}

// ---- The system -------------------------------------------------------------------------------

void StartParticleSystem() {
  for (auto& e : emitters) {
    // Emitters already started keep their particles, so a second call disturbs none of them.
    if (!e->started) StartEmitter(*e);
  }
  running = 1;
  // Makes the next update draw a new wind at once.
  gust_countdown = 0;
}

void StepParticleEmitters(int32_t n) {
  for (auto& e : emitters) {
    // Steps ahead have an effect only after StartParticleSystem, which gives the particles their
    // start positions.
    if (!e->started) continue;
    for (int32_t i = 0; i < n; ++i) PreRoll(*e);
  }
}

void UpdateParticleSystem() {
  if (!running || emitters.empty() || cameras.empty()) return;
  Gust();
  billboard_count = 0;
  for (auto& e : emitters) {
    if (e->started) StepEmitter(*e);
  }
  ProjectAll();
  // Must follow the projection: a trail with no point from this frame is taken as finished and
  // detaches.
  UpdateParticleTrails();
}

void DrawParticleLayer(uint8_t front) {
  // Drawn before the billboards so that the particles lie over their own ribbons.
  if (front == 0 && ParticleTrailsEnabled()) DrawParticleTrails();
  DrawBillboards(front);
}

void FreeParticleSystem() {
  for (auto& e : emitters) DestroyEmitterObject(*e);
  emitters.clear();
  cameras.clear();
  running = 0;
  // The listed billboards point at the objects just destroyed; with the count at 0 a later start
  // cannot draw them.
  billboard_count = 0;
}

void ReleaseParticleSystem() {
  DisableParticleTrails();
  FreeParticleSystem();
}

size_t SaveParticleSystem(uint8_t* buffer, size_t capacity) {
  // One emitter and one camera take 44 + 196 + 4 + 60 = 304 bytes. A call with a null buffer just
  // asks for the size.
  const size_t size = kParticleBlockHead + kSavedEmitterSize * emitters.size() + 4 + kSavedCameraSize * cameras.size();
  if (buffer == nullptr || capacity < size) return size;
  ByteWriter w(buffer, size);
  w.U32(running ? 1 : 0);
  for (const auto* v : {&settings.windA, &settings.windB, &settings.focus})
    for (float f : *v) PutF32(w, f);
  w.U32(static_cast<uint32_t>(emitters.size()));
  for (const auto& e : emitters) {
    w.I32(e->id);
    uint8_t block[kEmitterParamsSize] = {};
    EncodeEmitterParams(e->params, block);
    w.Bytes(block, sizeof block);
  }
  w.U32(static_cast<uint32_t>(cameras.size()));
  for (const ParticleCamera& c : cameras) PutRecord(w, c);
  return size;
}

size_t LoadParticleSystem(const uint8_t* data, size_t size) {
  // The counts are checked against the bytes before anything is changed.
  ByteReader check(data, size);
  if (!check.Skip(kParticleBlockHead - 4)) return 0;
  const uint64_t emitter_count = check.U32();
  // The counts are held in 64 bits so that a huge count times the record size cannot wrap round
  // and pass the check.
  if (!check.ok() || emitter_count * kSavedEmitterSize > check.remaining()) return 0;
  check.Skip(static_cast<size_t>(emitter_count * kSavedEmitterSize));
  const uint64_t camera_count = check.U32();
  if (!check.ok() || camera_count * kSavedCameraSize > check.remaining()) return 0;
  const size_t end = check.position() + static_cast<size_t>(camera_count * kSavedCameraSize);

  FreeParticleSystem();
  ByteReader r(data, end);
  const uint32_t was_running = r.U32();
  // The settings come before the cameras because SetParticleCamera derives the focus depth from
  // them.
  for (auto* v : {&settings.windA, &settings.windB, &settings.focus})
    for (float& f : *v) f = TakeF32(r);
  r.U32();
  for (uint64_t i = 0; i < emitter_count; ++i) {
    const int32_t id = r.I32();
    uint8_t block[kEmitterParamsSize];
    r.Bytes(block, sizeof block);
    // The result is ignored on purpose of position: the block is already read, so a missing
    // graphic does not shift the records after it. A repeated id loads into the same emitter.
    CreateParticleEmitter(id, block);
  }
  r.U32();
  for (uint64_t i = 0; i < camera_count; ++i) {
    const int32_t id = r.I32();
    SetParticleCamera(id, TakeRecord(r));
  }
  // Particles are not in the block, so a restored system starts with fresh random ones.
  if (was_running == 1) StartParticleSystem();
  return end;
}

bool IsParticleSystemRunning() { return running != 0; }
const std::vector<std::unique_ptr<ParticleEmitter>>& GetParticleEmitters() { return emitters; }
const std::vector<ParticleCamera>& GetParticleCameras() { return cameras; }
int32_t GetParticleBillboardCount() { return billboard_count; }
const std::array<ParticleBillboard, kMaxParticleBillboards>& GetParticleBillboards() { return billboards; }
const std::array<float, 3>& GetParticleWind() { return wind; }
int32_t NextParticleSerial() { return serial_counter++; }

}  // namespace kirto
