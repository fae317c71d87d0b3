// 3D particles: emitters that spawn particles in a box, ease them toward a vertical speed,
// blow them about with a gusting wind and fade them out below the floor; cameras project
// them as textured billboards, sized and faded by distance, into a back layer (behind the
// middle object layers) and a front layer. The frame steps the system once per drawn frame;
// emitters and cameras, but not the particles themselves, are kept in the save image.
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kirto {

struct GraphicObject;

constexpr int kMaxEmitterParticles = 1024;
constexpr int kMaxParticleBillboards = 1024;
constexpr int32_t kParticleLife = 600;
// World y of the floor: a particle below it is finished.
constexpr float kParticleFloor = 640.0f;
constexpr size_t kEmitterParamsSize = 192;
constexpr size_t kEmitterNameSize = 128;
constexpr size_t kParticleBlockHead = 44;       // running flag, settings, emitter count
constexpr size_t kSavedEmitterSize = 196;       // id, then the parameter block
constexpr size_t kSavedCameraSize = 60;         // id, then the 14 values of the record

struct ParticleSettings {
  std::array<float, 3> windA{}, windB{};
  std::array<float, 3> focus{};
};

// The 192-byte parameter block as the script passes it and the save image keeps it.
struct EmitterParams {
  std::array<char, kEmitterNameSize> name{};  // NUL-terminated, zero-filled
  int32_t maxCount = 0;
  std::array<float, 3> centre{}, range{}, velocity{};
  float easing = 0, targetVy = 0, windResponse = 0, turbulence = 0;
  int32_t intervalMin = 0, intervalMax = 0;
};
// The block's little-endian form; a name without its NUL is cut at 127 bytes.
EmitterParams DecodeEmitterParams(const uint8_t* block);
void EncodeEmitterParams(const EmitterParams& p, uint8_t* block);

struct Particle {
  uint8_t live = 0;
  std::array<float, 3> position{}, velocity{}, drift{};
  float fade = 0;
  float windFactor = 0;
  int32_t life = 0;
  int32_t serial = 0;
};

struct ParticleBillboard {
  uint8_t live = 0;  // trail segments only
  uint8_t inFront = 0;
  float x = 0, y = 0;
  float distance = 0;
  float alpha = 0;
  float size = 0;
  uint32_t colour = 0;
  GraphicObject* object = nullptr;
  float left = 0, top = 0, right = 0, bottom = 0;
  float halfWidth = 0, halfHeight = 0;
  int32_t age = 0;  // trail segments only
};

struct ParticleEmitter {
  uint8_t started = 0;
  EmitterParams params;
  int32_t id = 0;
  int32_t spawnCountdown = 1, spawnCounter = 0;
  int32_t particleLife = kParticleLife;
  GraphicObject* object = nullptr;  // unlisted, owned
  float width = 0, height = 0;
  int32_t liveCount = 0;
  std::array<Particle, kMaxEmitterParticles> particles{};
};

// What SetParticleCamera takes, in this order.
struct ParticleCameraRecord {
  float x = 0, y = 0, z = 0;
  float a = 0, b = 0, c = 0;
  float nearDistance = 0, fadeInEnd = 0, farDistance = 0, fadeOutStart = 0;
  float focal = 0, sizeFar = 0, sizeNear = 0;
  float intensity = 0;
};

struct ParticleCamera {
  std::array<float, 3> position{};
  std::array<float, 3> angles{};
  std::array<std::array<float, 3>, 3> m{};  // rows r0, r1, r2
  float nearDistance = 0, farDistance = 0, fadeInEnd = 0, fadeOutStart = 0;
  float sizeNear = 0, sizeFar = 0, focal = 0;
  float focusDepth = 0;
  float s0 = 0, s1 = 0;
  float intensity = 0;
  int32_t id = 0;
  int32_t fixedDepthOn = 0;
  float fixedDepth = 0;
};

ParticleSettings& GetParticleSettings();
// Finds the emitter of the id or appends one, then loads the block into it. False when its
// graphic cannot be built: the emitter stays listed, moves its particles and shows nothing.
bool CreateParticleEmitter(int32_t id, const uint8_t* block);
// Type 1: the spawn interval [a, b]; type 2: the base velocity (a, b, c) / 1000.
bool SetParticleEmitterParams(int32_t id, int32_t type, int32_t a, int32_t b, int32_t c);
bool SetParticleCamera(int32_t id, const ParticleCameraRecord& record);
// set 1 sets, 0 adds; false for an unknown id. Angles in radians.
bool MoveParticleCamera(int32_t id, int32_t set, float x, float y, float z);
bool RotateParticleCamera(int32_t id, int32_t set, float a, float b, float c);
bool SetParticleCameraIntensity(int32_t id, int32_t set, float value);
bool SetParticleCameraFixedDepth(int32_t id, int32_t flag, float depth);
void StartParticleSystem();
// Runs every started emitter n steps ahead.
void StepParticleEmitters(int32_t n);
// The per-frame step.
void UpdateParticleSystem();
// The trails (back layer only) and the billboards of one layer.
void DrawParticleLayer(uint8_t front);
void FreeParticleSystem();
// The trails switched off, then the system freed.
void ReleaseParticleSystem();
// Writes the save block when capacity holds it; returns its size either way.
size_t SaveParticleSystem(uint8_t* buffer, size_t capacity);
// Restores from a save block: the position after it, or 0 (nothing changed) when the
// block's counts run past its bytes.
size_t LoadParticleSystem(const uint8_t* data, size_t size);

// The module's state, for tests and the trails.
bool IsParticleSystemRunning();
const std::vector<std::unique_ptr<ParticleEmitter>>& GetParticleEmitters();
const std::vector<ParticleCamera>& GetParticleCameras();
int32_t GetParticleBillboardCount();
const std::array<ParticleBillboard, kMaxParticleBillboards>& GetParticleBillboards();
const std::array<float, 3>& GetParticleWind();
// The next particle serial (the counter only grows).
int32_t NextParticleSerial();

}  // namespace kirto
