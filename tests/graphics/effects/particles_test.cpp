// 3D particles and their trails on the software device: spawning and ageing on each step,
// the floor, the projection of a camera (place, size, fades, layer), the billboard limit,
// emitters without a picture, unknown ids, trails following and fading, the save block, and
// the layers the billboards are drawn in.
#include "graphics/effects/particles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/byte_io.h"
#include "fixture/game_folder.h"
#include "fixture/image_files.h"
#include "graphics/effects/game_scene_fixture.h"
#include "graphics/effects/particle_trails.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_list.h"
#include "platform/random.h"
#include "support/player_state.h"

namespace kirto {
namespace {

// The defaults give one still particle at the origin, drawn with the picture that SetUp writes; a
// test names just the fields that matter to it.
struct EmitterSpec {
  const char* name = "dot.epa";
  int32_t max = 1;
  std::array<float, 3> centre{}, range{}, velocity{};
};

// Packs a spec into the encoded block that CreateParticleEmitter takes. snprintf cuts a name that
// is too long and still ends it with a null; parameters the spec lacks, such as the spawn
// interval, keep the defaults of EmitterParams.
std::array<uint8_t, kEmitterParamsSize> Block(const EmitterSpec& s) {
  EmitterParams p;
  std::snprintf(p.name.data(), p.name.size(), "%s", s.name);
  p.maxCount = s.max;
  p.centre = s.centre;
  p.range = s.range;
  p.velocity = s.velocity;
  std::array<uint8_t, kEmitterParamsSize> b{};
  EncodeEmitterParams(p, b.data());
  return b;
}

// A camera at (0, 0, z) looking along +z: u, v and the depth are the particle's offsets.
ParticleCameraRecord Camera(float z) {
  ParticleCameraRecord c;
  c.z = z;
  // Each fade ends where it begins, 10 to 10 and 2000 to 2000, so a particle between those depths
  // has full alpha until a test moves one of the inner limits.
  c.nearDistance = 10;
  c.fadeInEnd = 10;
  c.farDistance = 2000;
  c.fadeOutStart = 2000;
  // At depth 500 this focal length makes one unit of offset one pixel on the screen, which keeps
  // the expected positions easy to work out.
  c.focal = 500;
  c.sizeNear = 1;
  c.sizeFar = 0;
  c.intensity = 1;
  return c;
}

// Runs each test on a particle system that is empty at the start and released at the end.
// Emitters, cameras, trails and settings are reached through global functions, so anything left
// over would show up in the next test.
class ParticleTest : public testscene::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    fixture::TestImage white = fixture::PatternImage(16, 16, 1, 0, true);
    // A white opaque picture adds no colour of its own, so the drawn pixels and the billboard
    // colours can be compared with plain white.
    for (uint32_t& p : white.pixels) p = 0xFFFFFFFFu;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fixture::EncodeEp(white, {}, &bytes));
    game_.Write("graph/dot.epa", bytes);
    ReleaseParticleSystem();
    // Tests change these shared settings, the focus point above all, so the defaults are put back
    // before each one.
    GetParticleSettings() = ParticleSettings{};
    platform::srand(5);
  }
  void TearDown() override {
    // The reverse of SetUp: the emitters and their pictures go while the scene still exists.
    ReleaseParticleSystem();
    GameSceneTest::TearDown();
  }
  // False means that the picture could not be loaded. The emitter is listed even so, and moves its
  // particles without showing them.
  static bool Emitter(int32_t id, const EmitterSpec& s) { return CreateParticleEmitter(id, Block(s).data()); }
  // The index is the emitter's place in the list, not its id: after ids 4 and 5 are created, E(0)
  // is id 4. The reference ends with the emitter, so it must not be kept across
  // FreeParticleSystem.
  static const ParticleEmitter& E(size_t i = 0) { return *GetParticleEmitters()[i]; }
  // The only billboard of one step of a one-particle emitter at the origin.
  static bool OneBillboard(const ParticleCameraRecord& c, ParticleBillboard* b) {
    // Callers use this in a loop, so the emitter and camera of the previous case have to go first.
    // The settings survive, which lets a caller set the focus beforehand.
    FreeParticleSystem();
    EXPECT_TRUE(Emitter(1, {}));
    SetParticleCamera(1, c);
    StartParticleSystem();
    UpdateParticleSystem();
    // A particle that the camera culls gives no billboard; *b is then left as it was and must not
    // be read.
    if (GetParticleBillboardCount() != 1) return false;
    *b = GetParticleBillboards()[0];
    return true;
  }
};

TEST_F(ParticleTest, EmittersSpawnOneParticleAFrameAndAgeThemTheSameWayForTheSameSeed) {
  // Each run frees the system and seeds the generator again, so two runs draw the same random
  // numbers. An ASSERT in here leaves just the lambda, not the test.
  auto run = [](std::vector<Particle>* out) {
    FreeParticleSystem();
    platform::srand(11);
    ASSERT_TRUE(Emitter(1, {.max = 5, .centre = {0, 100, 0}, .range = {200, 50, 100}, .velocity = {1, 2, 0}}));
    SetParticleCamera(1, Camera(-800));
    StartParticleSystem();
    for (int i = 0; i < 3; ++i) UpdateParticleSystem();
    // Copied by value, because the next run frees this emitter. The fourth slot is taken along to
    // show that three steps fill three slots and no more.
    out->assign(E().particles.begin(), E().particles.begin() + 4);
  };
  std::vector<Particle> a, b;
  run(&a);
  EXPECT_EQ(E().liveCount, 3);
  // A particle is aged in the same step that spawns it: after three steps the first has lost 3 of
  // its life and the third has lost 1.
  EXPECT_EQ(a[0].life, kParticleLife - 3);
  EXPECT_EQ(a[2].life, kParticleLife - 1);
  EXPECT_FALSE(a[3].live);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(a[static_cast<size_t>(i)].live);
    // The range is the full width of the box around the centre, so 200 about x = 0 gives -100 to
    // 100. The upper limit leaves room for three steps of at most 1.5 each, 104.5 in all.
    EXPECT_GE(a[static_cast<size_t>(i)].position[0], -100.0f);
    EXPECT_LE(a[static_cast<size_t>(i)].position[0], 100.0f + 3 * 1.5f);
  }
  run(&b);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i].position, b[i].position) << i;
    EXPECT_EQ(a[i].velocity, b[i].velocity) << i;
  }
  EXPECT_NE(a[0].serial, b[0].serial) << "serials only grow";

  // Pre-rolled: the count grows one a step up to the maximum.
  StepParticleEmitters(10);
  // Three particles were alive after the second run, so ten more steps would make 13 without the
  // maximum of 5.
  EXPECT_EQ(E().liveCount, 5);
}

TEST_F(ParticleTest, NothingMovesWithoutACameraAndADarkCameraDrawsNothing) {
  ASSERT_TRUE(Emitter(1, {.max = 4, .velocity = {0, 5, 0}}));
  StartParticleSystem();
  UpdateParticleSystem();
  EXPECT_EQ(E().liveCount, 0);
  EXPECT_FALSE(E().particles[0].live);

  ParticleCameraRecord dark = Camera(-500);
  // With no intensity the camera shows nothing, but it still counts as a camera, and that is
  // enough to keep the particles moving.
  dark.intensity = 0;
  SetParticleCamera(1, dark);
  for (int i = 0; i < 3; ++i) UpdateParticleSystem();
  // Three, not four: the update made before there was a camera spawned nothing, though the maximum
  // of 4 would have allowed it.
  EXPECT_EQ(E().liveCount, 3);
  EXPECT_GT(E().particles[0].position[1], 0.0f);
  EXPECT_EQ(GetParticleBillboardCount(), 0);
}

// Below the floor a particle keeps moving while its fade drops by a tenth a step, and the
// eleventh step puts it back in its box.
TEST_F(ParticleTest, AParticleBelowTheFloorFadesForTenStepsAndIsRespawned) {
  // The box has no extent and its centre at y = 700 is already below the floor (y grows
  // downwards), so the fade begins with the first step and a respawn lands on a known spot.
  ASSERT_TRUE(Emitter(1, {.centre = {0, 700, 0}, .velocity = {0, 4, 0}}));
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  // The serial tells whether the slot still holds the same particle; a respawn in place changes
  // it.
  const int32_t serial = E().particles[0].serial;
  float y = 700;
  for (int i = 1; i <= 10; ++i) {
    UpdateParticleSystem();
    const Particle& p = E().particles[0];
    ASSERT_EQ(p.serial, serial) << i;
    ASSERT_GT(p.position[1], y) << i;
    ASSERT_NEAR(p.fade, 1.0f - 0.1f * static_cast<float>(i), 1e-5f) << i;
    y = p.position[1];
  }
  UpdateParticleSystem();
  EXPECT_NE(E().particles[0].serial, serial);
  // Exactly 700 again: the step that respawns the particle does not move or fade it as well.
  EXPECT_FLOAT_EQ(E().particles[0].position[1], 700.0f);
  EXPECT_FLOAT_EQ(E().particles[0].fade, 1.0f);
}

TEST_F(ParticleTest, TheCameraPlacesSizesAndFadesTheBillboard) {
  struct Case {
    const char* what;
    ParticleCameraRecord camera;
    bool shown;
    float x, y, alpha, size;
    uint8_t inFront;
  };
  // Builds each case from the plain camera with one thing changed, so a failure points at that one
  // setting.
  auto with = [](float z, auto change) {
    ParticleCameraRecord c = Camera(z);
    change(c);
    return c;
  };
  const float linear = 1500.0f / 1990.0f;  // size near 1 at 10 down to 0 at 2000, at 500
  // The particle is at the origin, so z = -500 puts it at depth 500. A camera at x = -100, y = 40
  // sees it at 512 + 100 = 612 and 320 - 40 = 280. A fade-in from 10 to 1000 gives 490 / 990, and
  // a fade-out from 400 to 2000 leaves 1500 / 1600.
  const Case cases[] = {
      {"straight ahead", Camera(-500), true, 512, 320, 1, linear, 0},
      {"off to the side", with(-500, [](auto& c) { c.x = -100; c.y = 40; }), true, 612, 280, 1, 0, 0},
      {"in the fade-in", with(-500, [](auto& c) { c.fadeInEnd = 1000; }), true, 512, 320, 490.0f / 990.0f, linear, 0},
      {"in the fade-out", with(-500, [](auto& c) { c.fadeOutStart = 400; }), true, 512, 320, 1500.0f / 1600.0f,
       linear, 0},
      {"half intensity", with(-500, [](auto& c) { c.intensity = 0.5f; }), true, 512, 320, 0.5f, linear, 0},
      {"both sizes set", with(-500, [](auto& c) { c.sizeNear = 2; c.sizeFar = 1; }), true, 512, 320, 1,
       // s0 = (2000 * 2 - 10 * 1) / 1 = 3990, s1 = 2 / 3980
       (3990.0f - 500.0f) * 2.0f / 3980.0f, 0},
      {"equal sizes stay that size", with(-500, [](auto& c) { c.sizeNear = 1.5f; c.sizeFar = 1.5f; }), true, 512,
       320, 1, 1.5f, 0},
      {"beyond the far distance", Camera(-2500), false, 0, 0, 0, 0, 0},
      {"behind the camera", Camera(500), false, 0, 0, 0, 0, 0},
      {"off the screen", with(-500, [](auto& c) { c.x = -700; }), false, 0, 0, 0, 0, 0},
      {"turned half round", with(-500, [](auto& c) { c.b = 3.1415927f; }), false, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    ParticleBillboard b;
    const bool shown = OneBillboard(k.camera, &b);
    ASSERT_EQ(shown, k.shown) << k.what;
    if (!shown) continue;
    EXPECT_NEAR(b.x, k.x, 1e-3f) << k.what;
    EXPECT_NEAR(b.y, k.y, 1e-3f) << k.what;
    EXPECT_NEAR(b.alpha, k.alpha, 1e-5f) << k.what;
    // A size of 0 in the table means that the case does not check the size.
    if (k.size != 0) {
      EXPECT_NEAR(b.size, k.size, 1e-5f) << k.what;
    }
    EXPECT_EQ(b.inFront, k.inFront) << k.what;
    // The picture is 16 pixels wide and the size scales it: 1500 / 1990 gives about 12.06 pixels.
    EXPECT_NEAR(b.right - b.left, 16 * b.size, 1e-3f) << k.what;
    // The alpha byte is cut off, not rounded: 0.5 * 255 = 127.5 becomes 127.
    EXPECT_EQ(b.colour >> 24, static_cast<uint32_t>(b.alpha * 255.0f)) << k.what;
    EXPECT_EQ(b.colour & 0xFFFFFF, 0xFFFFFFu) << k.what;
  }

  // In front of the focus point the billboard goes to the front layer; intensities above
  // one stop at a full alpha byte.
  GetParticleSettings().focus = {0, 0, 1000};
  ParticleCameraRecord bright = Camera(-500);
  // Three times full alpha would be 765, which does not fit in the top byte of the colour.
  bright.intensity = 3;
  ParticleBillboard b;
  ASSERT_TRUE(OneBillboard(bright, &b));
  EXPECT_EQ(b.inFront, 1);
  EXPECT_EQ(b.colour, 0xFFFFFFFFu);
}

TEST_F(ParticleTest, AFrameHoldsAtMost1024BillboardsNearestFirst) {
  ASSERT_TRUE(Emitter(1, {.max = 5000, .range = {300, 300, 800}}));
  EXPECT_EQ(E().params.maxCount, kMaxEmitterParticles) << "the maximum is clamped";
  SetParticleCamera(1, Camera(-1000));
  // Each camera can give a particle a billboard of its own, so the second one brings more
  // candidates to help reach the limit.
  SetParticleCamera(2, Camera(-900));
  StartParticleSystem();
  // Steps the emitters alone, without building billboards each time. One particle spawns a step,
  // so the number of steps must be at least the emitter's maximum for it to fill up.
  StepParticleEmitters(1100);
  EXPECT_EQ(E().liveCount, kMaxEmitterParticles);
  UpdateParticleSystem();
  ASSERT_EQ(GetParticleBillboardCount(), kMaxParticleBillboards);
  const auto& list = GetParticleBillboards();
  for (int i = 1; i < kMaxParticleBillboards; ++i) {
    ASSERT_LE(list[static_cast<size_t>(i - 1)].distance, list[static_cast<size_t>(i)].distance) << i;
  }
}

TEST_F(ParticleTest, AnEmitterWithoutItsPictureMovesItsParticlesAndShowsNothing) {
  // The call reports the missing picture, yet the size check below counts this emitter too.
  EXPECT_FALSE(Emitter(4, {.name = "missing.epa", .max = 3, .velocity = {0, 3, 0}}));
  ASSERT_TRUE(Emitter(5, {}));
  ASSERT_EQ(GetParticleEmitters().size(), 2u);
  EXPECT_EQ(E(0).object, nullptr);
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  for (int i = 0; i < 5; ++i) UpdateParticleSystem();
  EXPECT_EQ(E(0).liveCount, 3);
  EXPECT_GT(E(0).particles[0].position[1], 0.0f);
  // Emitter 4 has three live particles and adds nothing here; the one billboard belongs to emitter
  // 5.
  ASSERT_EQ(GetParticleBillboardCount(), 1);
  EXPECT_EQ(GetParticleBillboards()[0].object, E(1).object);

  // Loading the emitter again finds it by its id and builds its picture this time.
  EXPECT_TRUE(Emitter(4, {}));
  EXPECT_EQ(GetParticleEmitters().size(), 2u);
  EXPECT_NE(E(0).object, nullptr);
  // The running system does not start a reloaded emitter by itself.
  EXPECT_FALSE(E(0).started);
}

TEST_F(ParticleTest, UnknownIdsAndTypesAreIgnored) {
  ASSERT_TRUE(Emitter(1, {}));
  SetParticleCamera(2, Camera(-500));
  // First an unknown emitter id, then a known id with an unknown parameter type; type 1 is the
  // spawn interval and type 2 the velocity.
  EXPECT_FALSE(SetParticleEmitterParams(9, 1, 1, 2, 0));
  EXPECT_FALSE(SetParticleEmitterParams(1, 3, 1, 2, 0));
  EXPECT_FALSE(MoveParticleCamera(9, 1, 1, 2, 3));
  EXPECT_FALSE(RotateParticleCamera(9, 1, 1, 2, 3));
  EXPECT_FALSE(SetParticleCameraIntensity(9, 1, 1));
  EXPECT_FALSE(SetParticleCameraFixedDepth(9, 1, 100));
  EXPECT_EQ(GetParticleCameras().size(), 1u);

  EXPECT_TRUE(SetParticleEmitterParams(1, 1, 4, 4, 0));
  EXPECT_EQ(E().spawnCountdown, 4);
  // The lower end is kept when the upper one is below it, so the countdown is 7.
  EXPECT_TRUE(SetParticleEmitterParams(1, 1, 7, 3, 0)) << "an interval the wrong way round";
  EXPECT_EQ(E().spawnCountdown, 7);
  EXPECT_TRUE(SetParticleEmitterParams(1, 1, INT32_MIN, INT32_MAX, 0)) << "a width no int holds";
  EXPECT_LE(E().spawnCountdown, INT32_MAX);
  // Velocities come in thousandths: 1000, -2000 and 500 become 1, -2 and 0.5. The values are
  // stored although the call returns false, so false alone does not mean an unknown id.
  EXPECT_FALSE(SetParticleEmitterParams(1, 2, 1000, -2000, 500)) << "the velocity reports false";
  EXPECT_EQ(E().params.velocity, (std::array<float, 3>{1, -2, 0.5f}));

  // A second argument of 0 adds to the present value, while 1 sets it: -500 + 100 is -400. The
  // depth of the focus follows the move, and the intensity below goes from 1 to 1.25 in the same
  // way.
  EXPECT_TRUE(MoveParticleCamera(2, 0, 0, 0, 100));
  EXPECT_FLOAT_EQ(GetParticleCameras()[0].position[2], -400);
  EXPECT_FLOAT_EQ(GetParticleCameras()[0].focusDepth, 400);
  EXPECT_TRUE(SetParticleCameraIntensity(2, 0, 0.25f));
  EXPECT_FLOAT_EQ(GetParticleCameras()[0].intensity, 1.25f);
}

// ---- Trails -----------------------------------------------------------------------------------

TEST_F(ParticleTest, TrailsFollowTheirParticleOnePointACamera) {
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  ASSERT_TRUE(Emitter(1, {.max = 2, .velocity = {3, 0, 0}}));
  SetParticleCamera(1, Camera(-500));
  SetParticleCamera(2, Camera(-600));
  StartParticleSystem();
  for (int i = 0; i < 4; ++i) UpdateParticleSystem();
  const auto& trails = GetParticleTrails();
  ASSERT_EQ(trails.size(), 2u);
  EXPECT_EQ(trails[0]->serial, E().particles[0].serial);
  EXPECT_EQ(trails[1]->serial, E().particles[1].serial);
  // The first particle lives through all four steps, 4 * 2 points; the second spawns a step later
  // and gets 3 * 2.
  EXPECT_EQ(trails[0]->pointsAdded, 8) << "two cameras, two points a step";
  EXPECT_EQ(trails[1]->pointsAdded, 6);
  // The first point only starts the trail, and each later one closes a segment, so 8 points make
  // 7.
  EXPECT_EQ(trails[0]->drawnSegments, 7);
  // The strip is filled from its end towards its start. Each segment moves the position down by 2,
  // the pair of vertices it adds, so seven segments take it 14 below its first value.
  EXPECT_EQ(trails[0]->writePosition, 2 * kTrailSegments - 2 - 2 * 7);
  EXPECT_EQ(trails[0]->object, E().object);

  // A release switches the trails off and drops them, while FreeParticleSystem alone keeps them.
  ReleaseParticleSystem();
  EXPECT_FALSE(ParticleTrailsEnabled());
  EXPECT_TRUE(GetParticleTrails().empty());
}

// Once no point comes the trail detaches; its newest segment fades from age 16 to 64 and
// the trail is freed the step after it dies.
TEST_F(ParticleTest, ADetachedTrailFadesOutAndIsFreed) {
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  ASSERT_TRUE(Emitter(1, {.velocity = {3, 0, 0}}));
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  for (int i = 0; i < 3; ++i) UpdateParticleSystem();
  ASSERT_EQ(GetParticleTrails().size(), 1u);
  const ParticleTrail& t = *GetParticleTrails()[0];
  // Records fill downwards too, so the newest one sits just above the free slots. The index is
  // taken now, while the trail still follows its particle.
  const int32_t newest = t.freeSlots + 1;
  // A dark camera gives no billboard and so no new point, which detaches the trail at the next
  // update although its particle lives on.
  SetParticleCameraIntensity(1, 1, 0);
  UpdateParticleSystem();
  EXPECT_TRUE(t.detached);
  // The detached trail gives up the serial, so the particle cannot pick it up again and would
  // begin a new trail.
  EXPECT_NE(t.serial, E().particles[0].serial);
  // k counts the updates since the camera went dark; the one above was the first.
  for (int k = 2; k <= 38; ++k) UpdateParticleSystem();
  // Before this step's ageing the newest record is 39 steps old: 255 * (64 - 39) / 48.
  UpdateParticleSystem();
  // 255 * 25 / 48 is 132.8, rounded to 133 or 0x85. The fade lowers the three colour channels
  // while alpha stays full, and both vertices of the pair get the same value.
  EXPECT_EQ(t.vertices[static_cast<size_t>(2 * newest)].diffuse, 0xFF858585u);
  EXPECT_EQ(t.vertices[static_cast<size_t>(2 * newest + 1)].diffuse, 0xFF858585u);
  for (int k = 40; k <= 63; ++k) UpdateParticleSystem();
  ASSERT_EQ(GetParticleTrails().size(), 1u);
  // This is update 64 since the dark camera, and it frees the trail; t must not be used from here
  // on.
  UpdateParticleSystem();
  EXPECT_TRUE(GetParticleTrails().empty());
}

TEST_F(ParticleTest, ALongTrailKeepsItsNewestSegments) {
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  ASSERT_TRUE(Emitter(1, {.range = {0, 0, 0}, .velocity = {0.5f, 0, 0}}));
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  // The spawned velocity may differ from the one asked for, so the real one is read back for the
  // distance check below.
  const float dx = E().particles[0].velocity[0];
  for (int i = 0; i < 300; ++i) UpdateParticleSystem();
  ASSERT_EQ(GetParticleTrails().size(), 1u);
  const ParticleTrail& t = *GetParticleTrails()[0];
  // 300 points came in, but the count stops at what the trail can hold, one point more than its
  // segments.
  EXPECT_EQ(t.pointsAdded, kTrailSegments + 1);
  EXPECT_EQ(t.drawnSegments, kTrailSegments);
  // The position starts at 2 * kTrailSegments - 2 and drops by 2 a segment, so a full strip ends
  // at -2.
  EXPECT_EQ(t.writePosition, -2);
  const ParticleBillboard& last = GetParticleBillboards()[0];
  EXPECT_FLOAT_EQ(t.records[0].x, last.x);
  // The oldest record is kTrailSegments steps behind the newest. At depth 500 a unit is a pixel,
  // so the gap is that many times dx, with some room for summed float error.
  EXPECT_NEAR(t.records[kTrailSegments].x, last.x - static_cast<float>(kTrailSegments) * dx, 0.05f);
  EXPECT_TRUE(t.records[0].live);
  EXPECT_FALSE(t.records[kTrailSegments].live) << "long faded";
  // The newest segment is at the start of the strip.
  EXPECT_FLOAT_EQ(t.vertices[0].x, last.left);
}

// Freeing the emitters (and their pictures) leaves the trails without a picture to draw
// with instead of one that is gone.
TEST_F(ParticleTest, TrailsForgetAFreedEmittersPicture) {
  EnableParticleTrails(kTrailSegments, kTrailFadeEnd, kTrailFadeStart);
  ASSERT_TRUE(Emitter(1, {.velocity = {3, 0, 0}}));
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  for (int i = 0; i < 3; ++i) UpdateParticleSystem();
  ASSERT_EQ(GetParticleTrails().size(), 1u);
  FreeParticleSystem();
  EXPECT_EQ(GetParticleTrails()[0]->object, nullptr);
  // The trail is still listed while this frame is drawn, so drawing has to cope with a null
  // picture.
  RenderFrame(1, 1, 1);
  EXPECT_EQ(GetParticleTrails().size(), 1u) << "the update stops with the system";
}

// ---- Save block -------------------------------------------------------------------------------

TEST_F(ParticleTest, TheSaveBlockRoundTripsEmittersAndCameras) {
  // Nine different numbers, so that a swapped or shifted field would show.
  GetParticleSettings() = ParticleSettings{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  ASSERT_TRUE(Emitter(3, {.max = 7, .centre = {1, 2, 3}}));
  // An emitter without a picture is saved like the others, and loading it again must not fail the
  // whole block.
  EXPECT_FALSE(Emitter(9, {.name = "missing.epa"}));
  SetParticleEmitterParams(3, 1, 2, 5, 0);
  ParticleCameraRecord c = Camera(-300);
  c.a = 0.5f;
  SetParticleCamera(6, c);
  // Set so that the check after loading can show that it is left out.
  SetParticleCameraFixedDepth(6, 1, 50);
  StartParticleSystem();
  // Called with no buffer, the function returns the size it needs.
  std::vector<uint8_t> block(SaveParticleSystem(nullptr, 0));
  // 44 bytes reach up to the first emitter: the running flag, nine floats of settings and the
  // emitter count. Two emitters of 196 bytes, the camera count and 60 bytes for the one camera
  // make 44 + 392 + 4 + 60 = 500.
  ASSERT_EQ(block.size(), 500u);
  ASSERT_EQ(SaveParticleSystem(block.data(), block.size()), 500u);
  EXPECT_EQ(LoadLe32(block.data()), 1u);
  EXPECT_EQ(LoadLe32(block.data() + 40), 2u);
  EXPECT_EQ(LoadLe32(block.data() + 44), 3u);
  // An emitter record is its id followed by its parameters, in which the maximum count comes at
  // byte 128.
  EXPECT_EQ(LoadLe32(block.data() + 48 + 128), 7u);

  FreeParticleSystem();
  std::vector<uint8_t> padded = block;
  // The loader must return the bytes it used, not the bytes it was given, so the extra one is left
  // unread.
  padded.push_back(0xEE);
  ASSERT_EQ(LoadParticleSystem(padded.data(), padded.size()), 500u);
  EXPECT_TRUE(IsParticleSystemRunning());
  ASSERT_EQ(GetParticleEmitters().size(), 2u);
  EXPECT_TRUE(E(0).started);
  EXPECT_EQ(E(0).params.intervalMax, 5);
  EXPECT_NE(E(0).object, nullptr);
  EXPECT_EQ(E(1).object, nullptr);
  ASSERT_EQ(GetParticleCameras().size(), 1u);
  EXPECT_EQ(GetParticleCameras()[0].fixedDepthOn, 0) << "the fixed depth is not saved";
  EXPECT_FLOAT_EQ(GetParticleSettings().focus[2], 9);
  std::vector<uint8_t> again(500);
  ASSERT_EQ(SaveParticleSystem(again.data(), again.size()), 500u);
  // Saving what was loaded gives the same bytes, which covers the fields not checked one by one.
  EXPECT_EQ(again, block);
}

TEST_F(ParticleTest, ADamagedSaveBlockIsRefusedWithTheSystemKept) {
  ASSERT_TRUE(Emitter(3, {}));
  SetParticleCamera(6, Camera(-300));
  std::vector<uint8_t> block(SaveParticleSystem(nullptr, 0));
  SaveParticleSystem(block.data(), block.size());
  std::vector<uint8_t> more_emitters = block;
  // Claims a second emitter where the data holds one, so its record would run into the camera data
  // and past the end.
  StoreLe32(more_emitters.data() + 40, 2);
  std::vector<uint8_t> huge_cameras = block;
  // With one emitter the camera count follows at 44 + 196. So large a count would wrap round if
  // multiplied by the record size in 32 bits.
  StoreLe32(huge_cameras.data() + 44 + 196, 0xFFFFFFFFu);
  const std::vector<uint8_t> damaged[] = {
      std::vector<uint8_t>(block.begin(), block.end() - 1), more_emitters, huge_cameras,
      std::vector<uint8_t>(block.begin(), block.begin() + 20)};
  // The old emitter and camera must survive each refusal, so the loader has to check a block
  // before it replaces anything.
  for (const auto& d : damaged) {
    EXPECT_EQ(LoadParticleSystem(d.data(), d.size()), 0u) << d.size();
    ASSERT_EQ(GetParticleEmitters().size(), 1u);
    EXPECT_EQ(GetParticleCameras().size(), 1u);
  }
}

// ---- Drawn frames -----------------------------------------------------------------------------

// The back layer goes behind layer 5, the front one over it, and layer 8 covers both.
TEST_F(ParticleTest, BillboardsDrawInTheBackAndFrontParticleLayers) {
  ASSERT_TRUE(Emitter(1, {.centre = {-100, 0, 0}}));
  ASSERT_TRUE(Emitter(2, {.centre = {100, 0, 600}}));
  // The focus is at depth 1000 from the camera. The first emitter, at depth 500, goes in front of
  // it and the second, at depth 1100, behind.
  GetParticleSettings().focus = {0, 0, 500};
  SetParticleCamera(1, Camera(-500));
  StartParticleSystem();
  UpdateParticleSystem();
  ASSERT_EQ(GetParticleBillboardCount(), 2);
  const auto& b = GetParticleBillboards();
  EXPECT_EQ(b[0].inFront, 1);  // the nearer, at depth 500
  EXPECT_EQ(b[1].inFront, 0);

  constexpr uint32_t kBlack = 0xFF000000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
  RenderFrame(0, 1, 1);
  std::vector<uint32_t> f = BackBuffer();
  // The far particle appears at 512 + 100 * 500 / 1100, about 557, and the near one at 512 - 100 =
  // 412; x = 300 is clear of both.
  EXPECT_EQ(At(f, 557, 320), kWhite);
  EXPECT_EQ(At(f, 412, 320), kWhite);
  EXPECT_EQ(At(f, 300, 320), kBlack);

  ASSERT_NE(AddColorObject(0, kBlue, 5, 0), 0u);
  RenderFrame(0, 1, 1);
  f = BackBuffer();
  EXPECT_EQ(At(f, 557, 320), kBlue) << "the back layer is under layer 5";
  EXPECT_EQ(At(f, 412, 320), kWhite) << "the front layer is over it";

  ASSERT_NE(AddColorObject(0, kBlue, 8, 0), 0u);
  RenderFrame(0, 1, 1);
  EXPECT_EQ(At(BackBuffer(), 412, 320), kBlue);
}

}  // namespace
}  // namespace kirto
