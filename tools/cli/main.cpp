// kirto-fixture: builds game folders from the project's own sources.
//
//   kirto-fixture demo <demo source folder> <game folder>
//       builds the sample game into the game folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixture/demo.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "demo") {
    std::string error;
    if (!kirto::fixture::BuildDemo(argv[2], argv[3], &error)) {
      std::fprintf(stderr, "kirto-fixture: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: kirto-fixture demo <demo source folder> <game folder>\n");
  return 2;
}
