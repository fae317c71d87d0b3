// Particle trails: while switched on, every projected particle drags a ribbon behind it, one
// segment a projection, drawn as a triangle strip in the back particle layer. A trail follows
// its particle by serial; once no point comes in a frame it detaches, fades out and is freed.
// Trails are not saved. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/effects/particles.h"
#include "graphics/render/quad_vertex.h"

namespace kirto {

constexpr int32_t kTrailSegments = 256;
constexpr int32_t kTrailFadeEnd = 64;
constexpr int32_t kTrailFadeStart = 16;

struct ParticleTrail {
  std::vector<QuadVertex> vertices;          // 2 * segments + 10
  std::vector<ParticleBillboard> records;    // segments + 1
  int32_t serial = -1;
  int32_t segments = 0;
  int32_t vertexCount = 0;
  int32_t writePosition = 0;  // goes down by 2 a segment, below 0 once every slot is used
  int32_t drawnSegments = 0;
  int32_t freeSlots = 0;      // the slot the next record takes while it is 0 or more
  int32_t pointsAdded = 0;
  uint8_t addedThisFrame = 0;
  uint8_t detached = 0;
  int32_t fadeEnd = 0, fadeStart = 0;
  GraphicObject* object = nullptr;  // the emitter's; not owned
};

void EnableParticleTrails(int32_t segments, int32_t fadeEnd, int32_t fadeStart);
void DisableParticleTrails();
bool ParticleTrailsEnabled();
// Adds a segment to the trail of the serial (a new trail when none follows it).
void AddTrailPoint(int32_t serial, const ParticleBillboard& b);
// Once a frame after the projection: fades, detaches and frees trails.
void UpdateParticleTrails();
void DrawParticleTrails();
// An emitter's object is about to be destroyed: the trails that draw with it forget it and
// draw nothing from then on.
void ForgetTrailObject(const GraphicObject* object);

const std::vector<std::unique_ptr<ParticleTrail>>& GetParticleTrails();

}  // namespace kirto
