// The dispatcher on a tight loop of variable arithmetic and conditional jumps: the
// instructions run per second, and a check that the loop never allocates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fixture/scenario_assembler.h"
#include "script/call_stack.h"
#include "script/interpreter.h"
#include "script/operands.h"
#include "script/scenario.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc with free,
// which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// One pass: the first assignment, 99,999 rounds of 8 instructions, the last round of 7
// (its conditional jump leaves the loop) and the halt.
constexpr double kInstructionsPerPass = 1 + 99999 * 8 + 7 + 1;

bool InstallLoop() {
  kirto::fixture::ScenarioAssembler a;
  kirto::fixture::ScenarioFiles f;
  if (!a.Assemble(R"(
      set v1[0] 0
    loop:
      add v1[0] 1
      set v1[1] v1[0]
      mod v1[1] 7
      iadd v1[0] 2 0 v1[1]      ; v1[2] += v1[1]
      set res v1[0]
      lt res 100000
      jz res done
      jump loop
    done:
      halt
  )") || !a.Build(&f)) {
    return false;
  }
  return kirto::InstallScenario(f.scenario.data(), f.scenario.size(), f.fileNames.data(), f.fileNames.size(),
                                f.textData.data(), f.textData.size()) == 1;
}

void BM_DispatcherLoop(benchmark::State& state) {
  if (!InstallLoop()) {
    state.SkipWithError("the scenario did not assemble");
    return;
  }
  long allocated = 0;
  for (auto _ : state) {
    kirto::ProgramCounter = kirto::GetScriptStart();
    kirto::WaitState = 0;
    long before = allocations.load(std::memory_order_relaxed);
    kirto::RunInterpreter();
    allocated += allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize((*kirto::GetVariableTable(1))[2]);
  }
  if (allocated != 0) state.SkipWithError("the dispatcher allocated");
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kInstructionsPerPass, benchmark::Counter::kIsRate);
  kirto::FreeScenario();
}
BENCHMARK(BM_DispatcherLoop)->Unit(benchmark::kMillisecond);

}  // namespace
