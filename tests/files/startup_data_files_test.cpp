// The player started in game folders whose configuration and scenario live in packs: the
// data-file steps of start-up find them and hand over to the scenario step.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "fixture/game_folder.h"
#include "fixture/ini_writer.h"
#include "fixture/pack_writer.h"
#include "fixture/scenario_assembler.h"
#include "platform/encoding.h"
#include "support/player_run.h"

namespace kirto {
namespace {

TEST(StartupDataFiles, ConfigurationAndScenarioOnlyInsidePacks) {
  const std::string game_ini_failed = "[KIRTO]: " + platform::Cp932ToUtf8(kMessageGameIniFailed);
  const std::string scenario_step = "[KIRTO]: " + platform::Cp932ToUtf8(kMessageSystemFilesFailed);
  const std::string game_ini = fixture::GameIniText({"Pack Game", "", {}});
  enum Where { kArchiveDat, kListedPack, kDataFolder, kNowhere };
  struct Case {
    const char* what;
    Where where;
  } cases[] = {
      {"GAME.ini inside archive.dat", kArchiveDat},
      {"GAME.ini in a pack that archive.ini (itself inside archive.dat) lists", kListedPack},
      {"GAME.ini deep in a data folder", kDataFolder},
      {"no GAME.ini", kNowhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::GameFolder game;
    // The scenario files exist only inside the pack; the scenario is too short for its
    // header, so the scenario step that finds it refuses it and says so.
    std::vector<fixture::PackFileEntry> archive = {
        {"scenario.dat", "bad"}, {"filename.dat", std::string(32, '\0')}, {"textdata.bin", "x"}};
    if (c.where == kArchiveDat) archive.push_back({"GAME.ini", game_ini});
    if (c.where == kListedPack) {
      archive.push_back({"archive.ini", fixture::ArchiveIniText({"extra.dat"})});
      fixture::WritePack(game, "extra.dat", {{"game.INI", game_ini}});
    }
    if (c.where == kDataFolder) game.Write("graph/system/GAME.ini", game_ini);
    fixture::WritePack(game, "archive.dat", archive);

    auto run = testing::RunPlayer(game.path());
    EXPECT_EQ(run.exit_code, 0);
    size_t failed = run.err.find(game_ini_failed);
    EXPECT_EQ(failed != std::string::npos, c.where == kNowhere) << run.err;
    // Start-up went on to the scenario step.
    size_t scenario = run.err.find(scenario_step);
    EXPECT_NE(scenario, std::string::npos) << run.err;
    if (failed != std::string::npos) {
      EXPECT_LT(failed, scenario);
    }
  }
}

TEST(StartupDataFiles, AScenarioOnlyInsideArchiveDatRuns) {
  fixture::ScenarioAssembler assembler;
  fixture::ScenarioFiles files;
  ASSERT_TRUE(assembler.Assemble("wait 50\nquit\n") && assembler.Build(&files)) << assembler.error();
  auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  fixture::GameFolder game;
  fixture::WritePack(game, "archive.dat",
                     {{"GAME.ini", fixture::GameIniText({"Packed", "", {}})},
                      {"SCENARIO.DAT", text(files.scenario)},
                      {"filename.dat", text(files.fileNames)},
                      {"TextData.bin", text(files.textData)}});
  auto run = testing::RunPlayer(game.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err.find("[KIRTO]: "), std::string::npos) << "no start-up message at all\n" << run.err;
}

}  // namespace
}  // namespace kirto
