// Runs assembled scenarios inside the test process: installs the three files as the
// loader would, then runs the dispatcher on them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/window_proc.h"
#include "fixture/scenario_assembler.h"
#include "script/call_stack.h"
#include "script/control_flow.h"
#include "script/dispatcher.h"
#include "script/interpreter.h"
#include "script/operands.h"
#include "script/scenario.h"
#include "support/player_state.h"

namespace kirto::testing {

inline bool InstallFiles(const fixture::ScenarioFiles& files) {
  return InstallScenario(files.scenario.data(), files.scenario.size(), files.fileNames.data(), files.fileNames.size(),
                         files.textData.data(), files.textData.size()) == 1;
}

// Assembles and installs a scenario and sets the program counter to its first
// instruction; a failure is reported as a test failure.
inline ::testing::AssertionResult LoadSource(std::string_view source, fixture::ScenarioAssembler* keep = nullptr) {
  fixture::ScenarioAssembler local;
  fixture::ScenarioAssembler& assembler = keep != nullptr ? *keep : local;
  fixture::ScenarioFiles files;
  if (!assembler.Assemble(source) || !assembler.Build(&files)) {
    return ::testing::AssertionFailure() << assembler.error();
  }
  support::ResetInterpreterState();
  if (!InstallFiles(files)) return ::testing::AssertionFailure() << "the scenario did not install";
  ProgramCounter = GetScriptStart();
  return ::testing::AssertionSuccess();
}

// Runs until a wait or the end; true when the scenario ended.
inline bool RunToWait() { return RunInterpreter() == 1; }

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { support::ResetPlayerState(); }
  void TearDown() override {
    support::ResetPlayerState();
    FreeScenario();
  }
  static int32_t& Sys(int i) { return (*GetVariableTable(2))[static_cast<size_t>(i)]; }
  static int32_t& Game(int i) { return (*GetVariableTable(1))[static_cast<size_t>(i)]; }
};

}  // namespace kirto::testing
