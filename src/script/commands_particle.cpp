// The particle commands (family 0x0403): the wind and focus, emitters from a file-name index
// and a few numbers, cameras in tenths of a degree and hundredths of a size, starting and
// pre-rolling the system, and the camera moves. None waits.
#include <bit>
#include <cstring>

#include "common/byte_io.h"
#include "graphics/effects/particles.h"
#include "script/commands.h"
#include "script/scenario.h"
#include "script/scenario_format.h"

namespace kirto {

namespace {

// Converts the scenario's whole numbers into the units of the particle system and passes them on.
// ParticleCommand handles resetting, starting and stepping directly, while ResetSystem, AddEmitter
// and SetCamera unpack the commands with many operands. Making an emitter or camera reports its id
// in ResultRegister, or 0 on failure.
constexpr float kTenthDegree = 6.2831855f / 3600.0f;

float F(int32_t v) { return static_cast<float>(v); }
float Thousandths(int32_t v) { return F(v) / 1000.0f; }

void ResetSystem(const int32_t* a) {
  // The old system is freed before the new settings are written. Operands 0 to 2 and 3 to 5 are
  // winds in thousandths, so 1500 is 1.5; 6 to 8 are the focus, unscaled.
  FreeParticleSystem();
  ParticleSettings& s = GetParticleSettings();
  for (size_t i = 0; i < 3; ++i) {
    s.windA[i] = Thousandths(a[i]);
    s.windB[i] = Thousandths(a[3 + i]);
    s.focus[i] = F(a[6 + i]);
  }
}

// The parameter block of an emitter; the graphic's name comes from the raw file-name index.
bool AddEmitter(const Command& c) {
  const int32_t* a = c.args;
  // Starting from zeros pads a short name and leaves the name field empty when the index has none;
  // the emitter is still created.
  uint8_t block[kEmitterParamsSize] = {};
  if (const char* name = GetFileNameEntry(static_cast<int32_t>(c.Raw(1))); name != nullptr)
    std::memcpy(block, name, strnlen(name, kFileNameRecordSize));
  // Writing begins behind the name field, and the order of the writes is the block's layout: 4,
  // 24, 12 and 16 bytes, 56 in all.
  ByteWriter w(block + kEmitterNameSize, kEmitterParamsSize - kEmitterNameSize);
  w.I32(a[2]);
  // The float's bit pattern is stored, not its rounded value: 1 is written as 0x3F800000.
  for (int i = 3; i <= 8; ++i) w.U32(std::bit_cast<uint32_t>(F(a[i])));
  w.Zeros(12);  // no base velocity
  for (int i = 9; i <= 12; ++i) w.U32(std::bit_cast<uint32_t>(Thousandths(a[i])));
  return CreateParticleEmitter(a[0], block);
}

bool SetCamera(const int32_t* a) {
  ParticleCameraRecord r;
  r.x = F(a[1]);
  r.y = F(a[2]);
  r.z = F(a[3]);
  // 900 tenths are 90 degrees, about 1.5708 radians.
  r.a = F(a[4]) * kTenthDegree;
  r.b = F(a[5]) * kTenthDegree;
  r.c = F(a[6]) * kTenthDegree;
  r.nearDistance = F(a[7]);
  r.farDistance = F(a[8]);
  r.fadeInEnd = F(a[9]);
  r.fadeOutStart = F(a[10]);
  r.focal = F(a[11]);
  // Sizes are percentages, so 150 gives 1.5; the intensity below runs on a scale where 255 is 1.0.
  r.sizeNear = F(a[12]) / 100.0f;
  r.sizeFar = F(a[13]) / 100.0f;
  r.intensity = F(a[14]) / 255.0f;
  return SetParticleCamera(a[0], r);
}

}  // namespace

uint32_t ParticleCommand(Command& c) {
  const int32_t* a = c.args;
  switch (c.opcode) {
    case kOpResetParticles: ResetSystem(a); break;
    case kOpAddParticleEmitter: ResultRegister = AddEmitter(c) ? a[0] : 0; break;
    case kOpSetParticleCamera: ResultRegister = SetCamera(a) ? a[0] : 0; break;
    case kOpStartParticles:
      StartParticleSystem();
      // Pre-rolling needs the system started first; a count of 0 starts it without any steps.
      if (a[0] != 0) StepParticleEmitters(a[0]);
      break;
    case kOpReleaseParticles: ReleaseParticleSystem(); break;
    case kOpStepParticles: StepParticleEmitters(a[0]); break;
    case kOpSetParticleEmitterParams: SetParticleEmitterParams(a[0], a[1], a[2], a[3], a[4]); break;
    case kOpSetParticleCameraPosition:
    case kOpMoveParticleCamera:
      // Both opcodes share one call, and the flag is true for the set form and false for the move
      // form. The angle and intensity pairs below work the same way.
      MoveParticleCamera(a[0], c.opcode == kOpSetParticleCameraPosition, F(a[1]), F(a[2]), F(a[3]));
      break;
    case kOpSetParticleCameraAngles:
    case kOpRotateParticleCamera:
      RotateParticleCamera(a[0], c.opcode == kOpSetParticleCameraAngles, F(a[1]) * kTenthDegree,
                           F(a[2]) * kTenthDegree, F(a[3]) * kTenthDegree);
      break;
    case kOpSetParticleCameraIntensity:
    case kOpAddParticleCameraIntensity:
      SetParticleCameraIntensity(a[0], c.opcode == kOpSetParticleCameraIntensity, F(a[1]) / 255.0f);
      break;
    case kOpSetParticleCameraFixedDepth: SetParticleCameraFixedDepth(a[0], a[1], F(a[2])); break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
