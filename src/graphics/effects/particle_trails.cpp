/*
 * Draws a fading ribbon behind particles from the projected boxes they report. AddTrailPoint finds
 * or starts the trail of a serial and stores the box as its newest record; UpdateParticleTrails
 * ages and darkens records, detaches trails that got no point and removes finished ones;
 * DrawParticleTrails draws each trail as one triangle strip. The update belongs after the frame's
 * points, because it clears the mark they set. Records and vertices fill from the back of their
 * arrays, so the newest stands in front.
 */
#include "graphics/effects/particle_trails.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "graphics/render/device.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/graphic_object.h"
#include "platform/random.h"

namespace kirto {

namespace {

uint8_t enabled = 0;
int32_t trail_segments = kTrailSegments;
int32_t fade_end = kTrailFadeEnd;
int32_t fade_start = kTrailFadeStart;
// Owns the trails by pointer, so the raw pointers in the serial map stay valid when this vector
// grows or closes a gap.
std::vector<std::unique_ptr<ParticleTrail>> trails;
// Which trail follows a serial: each projected particle looks its trail up every frame.
std::unordered_map<int32_t, ParticleTrail*> by_serial;
std::vector<QuadVertex> mapped;

void FreeAllTrails() {
  trails.clear();
  by_serial.clear();
}

ParticleTrail* NewTrail(int32_t serial, GraphicObject* object) {
  auto t = std::unique_ptr<ParticleTrail>(new (std::nothrow) ParticleTrail);
  if (t == nullptr) return nullptr;
  const auto segments = static_cast<size_t>(trail_segments);
  try {
    // Record i owns vertices 2i and 2i + 1. With 4 segments there are 5 records on vertices 0 to
    // 9, and the array holds 18.
    t->vertices.assign(2 * segments + 10, QuadVertex{});
    t->records.assign(segments + 1, ParticleBillboard{});
    trails.reserve(trails.size() + 1);
    by_serial.reserve(by_serial.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  t->serial = serial;
  t->segments = trail_segments;
  t->vertexCount = 2 * trail_segments;
  t->writePosition = 2 * trail_segments - 2;
  t->freeSlots = trail_segments;
  t->fadeEnd = fade_end;
  t->fadeStart = fade_start;
  t->object = object;
  ParticleTrail* raw = t.get();
  trails.push_back(std::move(t));
  by_serial[serial] = raw;
  return raw;
}

void SetVertex(QuadVertex& v, float x, float y, uint32_t colour, float u, float tv) {
  v.x = x;
  v.y = y;
  v.z = 0;
  v.rhw = 1.0f;
  v.specular = 0;
  v.diffuse = colour;
  v.u = u;
  v.v = tv;
}

// The four vertices of the segment from record p (the newer) to q, at index `at`: the
// diagonal of each box that runs along the particle's way.
void WriteSegment(ParticleTrail& t, int32_t at, const ParticleBillboard& p, const ParticleBillboard& q) {
  QuadVertex* v = &t.vertices[static_cast<size_t>(at)];
  // The sign picks one diagonal for both boxes: p at (10, 10) and q at (4, 6) give 24, so
  // right-top and left-bottom. A purely horizontal or vertical step gives 0 and takes the other
  // pair.
  if ((p.y - q.y) * (p.x - q.x) > 0) {
    SetVertex(v[0], p.right, p.top, p.colour, 1, 0);
    SetVertex(v[1], p.left, p.bottom, p.colour, 0, 1);
    SetVertex(v[2], q.right, q.top, q.colour, 1, 0);
    SetVertex(v[3], q.left, q.bottom, q.colour, 0, 1);
  } else {
    SetVertex(v[0], p.left, p.top, p.colour, 0, 0);
    SetVertex(v[1], p.right, p.bottom, p.colour, 1, 1);
    SetVertex(v[2], q.left, q.top, q.colour, 0, 0);
    SetVertex(v[3], q.right, q.bottom, q.colour, 1, 1);
  }
}

void AddSegment(ParticleTrail& t, const ParticleBillboard& b) {
  // Set before the size test, so a point skipped there still keeps its trail attached.
  t.addedThisFrame = 1;
  if (t.freeSlots >= 0) {
    if (b.size < 0) return;
    const auto slot = static_cast<size_t>(t.freeSlots);
    t.records[slot] = b;
    t.records[slot].live = 1;
    t.records[slot].age = 0;
    t.freeSlots -= 1;
    t.pointsAdded += 1;
    if (t.pointsAdded >= 2) {
      // The first point has no partner and writes nothing. Each later segment also rewrites the
      // older record's pair, which neighbouring segments share.
      WriteSegment(t, t.writePosition, t.records[slot], t.records[slot + 1]);
      t.writePosition -= 2;
      t.drawnSegments += 1;
    }
    return;
  }
  // Every slot is used: the oldest record and its segment drop off the end.
  std::move_backward(t.records.begin(), t.records.end() - 1, t.records.end());
  t.records[0] = b;
  t.records[0].live = 1;
  t.records[0].age = 0;
  const auto used = static_cast<size_t>(t.vertexCount);
  // With 4 segments, vertices 0 to 7 move to 2 to 9, over the oldest pair. The copy must run
  // backward because the ranges overlap.
  std::move_backward(t.vertices.begin(), t.vertices.begin() + static_cast<std::ptrdiff_t>(used),
                     t.vertices.begin() + static_cast<std::ptrdiff_t>(used + 2));
  WriteSegment(t, 0, t.records[0], t.records[1]);
}

bool Finished(const ParticleTrail& t) {
  // A single point makes no segment, so its trail waits only to be detached.
  if (t.pointsAdded < 2) return t.detached != 0;
  return std::none_of(t.records.begin(), t.records.end(), [](const ParticleBillboard& r) { return r.live; });
}

void FadeRecords(ParticleTrail& t) {
  const int32_t last = t.segments;
  for (int32_t i = 0; i <= last; ++i) {
    ParticleBillboard& r = t.records[static_cast<size_t>(i)];
    if (!r.live) continue;
    if (r.age >= t.fadeStart) {
      // With fadeStart 10 and fadeEnd 20, age 12 gives 8 * 255 / 10 = 204; alpha 0.5 makes that
      // level 102, the grey 0xFF666666.
      const float ramp = static_cast<float>(platform::MulDiv(t.fadeEnd - r.age, 255, t.fadeEnd - t.fadeStart));
      const auto level = static_cast<uint32_t>(std::clamp(r.alpha * ramp, 0.0f, 255.0f));
      const uint32_t colour = 0xFF000000u | level * 0x010101u;
      const int32_t count = i == last ? 4 : 2;
      for (int32_t k = 0; k < count; ++k) t.vertices[static_cast<size_t>(2 * i + k)].diffuse = colour;
    }
    r.age += 1;
    if (r.age >= t.fadeEnd) r.live = 0;
  }
}

platform::IDirect3DBaseTexture9* TextureOf(const GraphicObject* o) {
  if (o == nullptr || o->graphic == nullptr || o->graphic->textures.empty()) return nullptr;
  return static_cast<platform::IDirect3DTexture9*>(o->graphic->textures[0]);
}

}  // namespace

void EnableParticleTrails(int32_t segments, int32_t fadeEnd, int32_t fadeStart) {
  FreeAllTrails();
  // At least one segment, since a full trail reads records 0 and 1. Older trails were freed above
  // because their arrays have the former size.
  trail_segments = std::max(segments, 1);
  fade_end = fadeEnd;
  fade_start = fadeStart;
  enabled = 1;
}

void DisableParticleTrails() {
  if (!enabled) return;
  FreeAllTrails();
  enabled = 0;
}

bool ParticleTrailsEnabled() { return enabled != 0; }

void AddTrailPoint(int32_t serial, const ParticleBillboard& b) {
  if (!enabled) return;
  auto found = by_serial.find(serial);
  // The object is taken from the first point only; later points do not change it.
  ParticleTrail* t = found != by_serial.end() ? found->second : NewTrail(serial, b.object);
  if (t == nullptr) return;
  AddSegment(*t, b);
}

void UpdateParticleTrails() {
  if (!enabled) return;
  for (size_t i = 0; i < trails.size();) {
    ParticleTrail& t = *trails[i];
    if (Finished(t)) {
      by_serial.erase(t.serial);
      trails.erase(trails.begin() + static_cast<std::ptrdiff_t>(i));
      // The next trail has moved into index i, so i stays.
      continue;
    }
    if (!t.addedThisFrame && !t.detached) {
      // A serial no particle has: the respawned particle starts a trail of its own.
      by_serial.erase(t.serial);
      t.serial = NextParticleSerial();
      // From here on the trail gets no more points and only fades out.
      t.detached = 1;
    }
    t.addedThisFrame = 0;
    FadeRecords(t);
    ++i;
  }
}

void DrawParticleTrails() {
  platform::IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  for (const auto& p : trails) {
    const ParticleTrail& t = *p;
    if (t.drawnSegments <= 0 || t.object == nullptr) continue;
    SetD3DTexture(TextureOf(t.object));
    SetBlendState(t.object->kind & kKindBlendKeyMask);
    // With 4 segments and 3 points, writePosition is 2 and two segments are drawn: vertices 4 to
    // 9, six in all, for four triangles.
    const auto first = static_cast<size_t>(t.writePosition + 2);
    const size_t count = 2 * static_cast<size_t>(t.drawnSegments) + 2;
    // Mapped in a copy, as the stored vertices are used again next frame and would otherwise be
    // mapped twice.
    mapped.assign(t.vertices.begin() + static_cast<std::ptrdiff_t>(first),
                  t.vertices.begin() + static_cast<std::ptrdiff_t>(first + count));
    for (QuadVertex& v : mapped) {
      v.x = MapScreenX(v.x);
      v.y = MapScreenY(v.y);
    }
    d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, static_cast<platform::UINT>(2 * t.drawnSegments), mapped.data(),
                       sizeof(QuadVertex));
  }
}

// Trails do not own their object, so this must run before it is freed. They go on ageing undrawn.
void ForgetTrailObject(const GraphicObject* object) {
  for (auto& t : trails) {
    if (t->object == object) t->object = nullptr;
  }
}

const std::vector<std::unique_ptr<ParticleTrail>>& GetParticleTrails() { return trails; }

}  // namespace kirto
