// Motions of the particle cameras in a running scenario: the camera moves, turns and
// brightens frame by frame on the frame clock and ends on the exact sum of its start and
// the motion's change; a missing camera adds nothing, and freeing the cameras while the
// motion runs leaves the motion harmless.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "graphics/effects/particle_camera_motion.h"
#include "graphics/effects/particles.h"
#include "graphics/scene/motion.h"
#include "save/system_settings.h"
#include "script/interpreter.h"
#include "script/waits.h"
#include "script_harness.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

// Camera 4 at (1, 2, -300), angles (90, 0, -180) degrees, intensity 51 / 255.
constexpr const char* kCamera = "0x04030210 4 1 2 -300 900 0 -1800 10 2000 100 1500 400 150 50 51\n";
constexpr float kTenthDegree = 6.2831855f / 3600.0f;

class CameraMotionTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ReleaseParticleSystem();
    InstallParticleCameraMotions();
    config = GetSystemSettings().configFlags;
    GetSystemSettings().configFlags |= kConfigEffectsOn;
  }
  void TearDown() override {
    GetSystemSettings().configFlags = config;
    ClearScriptMotion();
    SetMotionCameraHooks(MotionCameraHooks{});
    ReleaseParticleSystem();
    ScriptTest::TearDown();
  }
  // Runs the scenario up to its motion wait.
  static void RunToMotion(const std::string& source) {
    ASSERT_TRUE(LoadSource(source + "halt\n"));
    ASSERT_FALSE(RunToWait());
    ASSERT_EQ(WaitState, kWaitMotion);
  }
  // Steps 17 ms frames from the motion's start until the frame time reaches t.
  static void StepTo(int32_t t) {
    for (; frame <= t; frame += 17) StepWait(frame, 0);
  }
  static const ParticleCamera& Camera() { return GetParticleCameras().at(0); }

  uint32_t config = 0;
  static inline int32_t frame = 0;
};

TEST_F(CameraMotionTest, TheCameraFollowsTheMotionAndEndsExactlyOnItsChange) {
  RunToMotion(std::string(kCamera) + R"(
      0x04010001
      0x04012006 0 4 100 -50 300         ; the whole motion
      0x04012107 1 4 450 0 900 204       ; queued: 204 ms of its own
      0x04012107 1 4 -450 0 0 0          ; then the rest of the motion
      0x04012205 2 4 102 170             ; 170 ms
      0x04010103 510 0
  )");
  const ParticleCamera& c = Camera();
  const std::array<float, 3> p0 = c.position, a0 = c.angles;
  const float i0 = c.intensity;
  frame = GetScriptMotion()->startTime + 17;

  StepTo(GetScriptMotion()->startTime + 255);  // half way: 255 of 510 ms
  EXPECT_NEAR(c.position[0], p0[0] + 50, 1e-3f);
  EXPECT_NEAR(c.position[1], p0[1] - 25, 1e-3f);
  EXPECT_NEAR(c.position[2], p0[2] + 150, 1e-3f);
  // The first turn is over at 204 ms and the second, over the whole motion, half done.
  EXPECT_NEAR(c.angles[0], a0[0] + 450 * kTenthDegree - 225 * kTenthDegree, 1e-5f);
  EXPECT_NEAR(c.angles[2], a0[2] + 900 * kTenthDegree, 1e-5f);
  EXPECT_NEAR(c.intensity, i0 + 102 / 255.0f, 1e-6f) << "its own 170 ms are over";
  // The turn rebuilt the matrix: its first row is (cos b cos c, cos b sin c, -sin b).
  EXPECT_NEAR(c.m[0][0], std::cos(c.angles[1]) * std::cos(c.angles[2]), 1e-5f);
  EXPECT_EQ(WaitState, kWaitMotion);

  StepTo(GetScriptMotion()->startTime + 510);
  EXPECT_EQ(WaitState, 0) << "the motion wait is over";
  EXPECT_EQ(c.position, (std::array<float, 3>{p0[0] + 100, p0[1] - 50, p0[2] + 300}));
  EXPECT_NEAR(c.angles[0], a0[0], 1e-6f) << "the two turns cancel";
  EXPECT_NEAR(c.angles[2], a0[2] + 900 * kTenthDegree, 1e-6f);
  EXPECT_NEAR(c.intensity, i0 + 102 / 255.0f, 1e-6f);
}

TEST_F(CameraMotionTest, ASkippedMotionPutsTheCameraOnItsEndAtOnce) {
  RunToMotion(std::string(kCamera) + R"(
      0x04010001
      0x04012006 0 4 64 0 -32
      0x04012204 1 4 -51                 ; down to intensity 0
      0x04010103 1000 0
  )");
  const ParticleCamera& c = Camera();
  const std::array<float, 3> p0 = c.position;
  UpdateMotion(GetScriptMotion(), -1);
  EXPECT_EQ(c.position, (std::array<float, 3>{p0[0] + 64, p0[1], p0[2] - 32}));
  EXPECT_NEAR(c.intensity, 0, 1e-6f);
}

TEST_F(CameraMotionTest, AMissingCameraAddsNothingAndAFreedOneIsLeftAlone) {
  RunToMotion(std::string(kCamera) + R"(
      0x04010001
      0x04012006 0 9 100 0 0             ; no camera 9
      0x04012006 1 4 100 0 0
      0x04010103 340 0
  )");
  EXPECT_EQ(GetScriptMotion()->slots[0], nullptr);
  ASSERT_NE(GetScriptMotion()->slots[kMotionSlots], nullptr);

  frame = GetScriptMotion()->startTime + 17;
  StepTo(GetScriptMotion()->startTime + 170);
  // The system freed under the running motion (a new scene's set-up does this), then a new
  // camera of the same id: the motion goes on without touching freed memory and moves
  // the camera that now has the id.
  FreeParticleSystem();
  StepTo(GetScriptMotion()->startTime + 204);
  ParticleCameraRecord record;
  record.x = 5;
  ASSERT_TRUE(SetParticleCamera(4, record));
  const float x0 = Camera().position[0];
  UpdateMotion(GetScriptMotion(), -1);
  EXPECT_NEAR(Camera().position[0], x0 + 40, 1e-3f) << "what was left of the 100 after 204 of 340 ms";
}

}  // namespace
}  // namespace kirto
