// The particle commands in a running scenario: the units each converts its operands to, the
// ids they report, and the trail command.
#include <gtest/gtest.h>

#include <string>

#include "graphics/effects/particle_trails.h"
#include "graphics/effects/particles.h"
#include "graphics/render/device.h"
#include "graphics/scene/objects_harness.h"
#include "script_harness.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testing::LoadSource;
using testing::RunToWait;

// Scenario operands are whole numbers, and the particle commands turn them into the fractions and
// radians that the settings, emitters and cameras store. The test builds one system step by step
// over several Run calls and reads the stored values after each, so the steps depend on their
// order. Both SetUp and TearDown release the particle system, because it outlives a scenario.
class ParticleCommandTest : public graphics_testing::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    support::ResetPlayerState();
    GraphicsInitFlag = 1;  // object sizes are asked of started graphics
    ReleaseParticleSystem();
    WriteImage("dot.epa", 8, 4);
  }
  void TearDown() override {
    ReleaseParticleSystem();
    GraphicsInitFlag = 0;
    support::ResetPlayerState();
    FreeScenario();
    ObjectsTest::TearDown();
  }
  static int32_t Run(const std::string& source) {
    EXPECT_TRUE(LoadSource(source + "halt\n"));
    // Set after loading, so a result of -99 means the commands reported nothing, as the first call
    // in the test expects.
    ResultRegister = -99;
    EXPECT_FALSE(RunToWait());
    return ResultRegister;
  }
};

TEST_F(ParticleCommandTest, TheSystemIsBuiltFromTheScenariosUnits) {
  EXPECT_EQ(Run("0x0403000A 1000 -2000 500 3000 0 0 10 20 30\n"), -99);
  const ParticleSettings& s = GetParticleSettings();
  // Wind is given in thousandths, so -2000 is -2 and 500 is 0.5, while the focus is taken as it
  // stands.
  EXPECT_EQ(s.windA, (std::array<float, 3>{1, -2, 0.5f}));
  EXPECT_EQ(s.windB, (std::array<float, 3>{3, 0, 0}));
  EXPECT_EQ(s.focus, (std::array<float, 3>{10, 20, 30}));

  // id, name, count, centre, range, easing, target vy, wind response, turbulence
  EXPECT_EQ(Run("0x0403010E 7 \"dot\" 3000 1 2 3 40 50 60 250 8000 1500 -500\n"), 7);
  ASSERT_EQ(GetParticleEmitters().size(), 1u);
  // The list holds pointers, so this reference stays good when emitter 8 is added below.
  const ParticleEmitter& e = *GetParticleEmitters()[0];
  EXPECT_STREQ(e.params.name.data(), "dot");
  // The 3000 asked for is cut to the limit.
  EXPECT_EQ(e.params.maxCount, kMaxEmitterParticles);
  EXPECT_EQ(e.params.centre, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(e.params.range, (std::array<float, 3>{40, 50, 60}));
  EXPECT_FLOAT_EQ(e.params.easing, 0.25f);
  EXPECT_FLOAT_EQ(e.params.targetVy, 8);
  EXPECT_FLOAT_EQ(e.params.windResponse, 1.5f);
  EXPECT_FLOAT_EQ(e.params.turbulence, -0.5f);
  EXPECT_EQ(e.width, 8);
  EXPECT_EQ(e.height, 4);
  EXPECT_EQ(Run("0x0403010E 8 \"nothing\" 3 0 0 0 0 0 0 0 0 0 0\n"), 0);
  EXPECT_EQ(GetParticleEmitters().size(), 2u) << "it stays listed";

  // id, x, y, z, angles, near, far, fade-in end, fade-out start, focal, sizes, intensity
  EXPECT_EQ(Run("0x04030210 4 1 2 -300 900 0 -1800 10 2000 100 1500 400 150 50 51\n"), 4);
  ASSERT_EQ(GetParticleCameras().size(), 1u);
  const ParticleCamera& c = GetParticleCameras()[0];
  EXPECT_EQ(c.position, (std::array<float, 3>{1, 2, -300}));
  // Angles come in tenths of a degree: 900 is 90 degrees, or pi / 2, and -1800 is -pi.
  EXPECT_NEAR(c.angles[0], 3.1415927f / 2, 1e-6f);
  EXPECT_NEAR(c.angles[2], -3.1415927f, 1e-6f);
  EXPECT_FLOAT_EQ(c.nearDistance, 10);
  EXPECT_FLOAT_EQ(c.farDistance, 2000);
  EXPECT_FLOAT_EQ(c.fadeInEnd, 100);
  EXPECT_FLOAT_EQ(c.fadeOutStart, 1500);
  EXPECT_FLOAT_EQ(c.focal, 400);
  // Sizes are percentages, 150 giving 1.5. The intensity is a share of 255, so 51 gives 0.2.
  EXPECT_FLOAT_EQ(c.sizeNear, 1.5f);
  EXPECT_FLOAT_EQ(c.sizeFar, 0.5f);
  EXPECT_FLOAT_EQ(c.intensity, 0.2f);

  Run(R"(
      0x04031105 4 10 0 0
      0x04031305 4 -900 0 1800
      0x04031505 4 51 99 99
      0x04031604 4 1 250
      0x04030606 7 2 0 5000 0
      0x04030606 7 1 3 3 0
      0x04031005 9 0 0 0    ; no camera 9
  )");
  // The first three commands add to what the camera holds: x goes from 1 to 11, the angles 90 and
  // -180 degrees return to 0, and the intensity doubles from 0.2 to 0.4. The reference taken
  // earlier sees each change.
  EXPECT_FLOAT_EQ(c.position[0], 11);
  EXPECT_NEAR(c.angles[0], 0, 1e-6f);
  EXPECT_NEAR(c.angles[2], 0, 1e-6f);
  EXPECT_FLOAT_EQ(c.intensity, 0.4f);
  EXPECT_EQ(c.fixedDepthOn, 1);
  EXPECT_FLOAT_EQ(c.fixedDepth, 250);
  // The operand after the emitter's id chooses what is set: 2 the velocity, in thousandths, and 1
  // the spawning, whose countdown becomes 3.
  EXPECT_FLOAT_EQ(e.params.velocity[1], 5);
  EXPECT_EQ(e.spawnCountdown, 3);

  Run("0x04030302 20\n");
  EXPECT_TRUE(IsParticleSystemRunning());
  EXPECT_TRUE(e.started);
  EXPECT_EQ(e.liveCount, 20) << "pre-rolled";
  Run("0x04030502 5\n");
  // The 5 comes on top of the 20 already alive.
  EXPECT_EQ(e.liveCount, 25);

  Run("0xF0000301\n");
  EXPECT_TRUE(ParticleTrailsEnabled());
  Run("0x04030401\n");
  // One command stops the system, turns the trails off and empties both lists, so e and c must not
  // be used from here on.
  EXPECT_FALSE(ParticleTrailsEnabled());
  EXPECT_FALSE(IsParticleSystemRunning());
  EXPECT_TRUE(GetParticleEmitters().empty());
  EXPECT_TRUE(GetParticleCameras().empty());
}

}  // namespace
}  // namespace kirto
