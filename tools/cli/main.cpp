// kirto-fixture: builds game folders from the project's own sources.
//
//   kirto-fixture demo <demo source folder> <game folder>
//       builds the sample game into the game folder.
//   kirto-fixture demo-clicks <game folder>
//       writes the clicks that read the sample game to its end (a KIRTO_TEST_INPUT script)
//       into the game folder and prints its path.
//   kirto-fixture sysfile <syssave.dat>
//       prints a system file as text.
//   kirto-fixture scenario <source text> <game folder>
//       assembles a scenario source into "scenario.dat", "filename.dat" and "textdata.bin".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture/demo.h"
#include "fixture/game_folder.h"
#include "fixture/scenario_assembler.h"
#include "fixture/system_file_dump.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "demo") {
    std::string error;
    if (!kirto::fixture::BuildDemo(argv[2], argv[3], &error)) {
      std::fprintf(stderr, "kirto-fixture: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "demo-clicks") {
    std::printf("%s\n", kirto::fixture::WriteDemoClicks(argv[2]).string().c_str());
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "scenario") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kirto-fixture: cannot open %s\n", argv[2]);
      return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    kirto::fixture::GameFolder folder{std::filesystem::path(argv[3])};
    if (!kirto::fixture::AssembleScenario(folder, source, &error)) {
      std::fprintf(stderr, "kirto-fixture: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "sysfile") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kirto-fixture: cannot open %s\n", argv[2]);
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text, error;
    if (!kirto::fixture::DescribeSystemFile(bytes, &text, &error)) {
      std::fprintf(stderr, "kirto-fixture: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr,
               "usage: kirto-fixture demo <demo source folder> <game folder>\n"
               "       kirto-fixture demo-clicks <game folder>\n"
               "       kirto-fixture sysfile <syssave.dat>\n"
               "       kirto-fixture scenario <source text> <game folder>\n");
  return 2;
}
