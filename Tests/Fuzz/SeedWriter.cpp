// Writes the seed corpora: for every driver family, the boards of the given
// scenario files (and two variants of each: the legacy path, and no port
// tables) in that family's format under a few headers; for the loader, the
// scenario files themselves.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Families.h"
#include "ScenarioLoader.h"

namespace {

// Headers each seed is written under: plain, legacy path, listeners with a
// failing completion signal, another order without the setting protocol.
const uint8_t kHeaders[] = {0x00, 0x04, 0x1B, 0x45};

void Write(const std::filesystem::path& file, const fuzz::Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-DIR SCENARIO.json...\n", argv[0]);
    return 2;
  }
  std::filesystem::path output = argv[1];
  std::vector<host::Scenario> boards;
  std::filesystem::create_directories(output / "scenario-loader");
  for (int i = 2; i < argc; ++i) {
    host::Scenario board;
    std::string error;
    if (!host::LoadScenarioFile(argv[i], board, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      return 1;
    }
    std::filesystem::copy_file(argv[i], output / "scenario-loader" / std::filesystem::path(argv[i]).filename(),
                               std::filesystem::copy_options::overwrite_existing);
    host::Scenario legacy = board;
    legacy.dsf = host::Dsf{{0x36}};
    host::Scenario noMap = board;
    noMap.dpiPci2.reset();
    boards.push_back(board);
    boards.push_back(legacy);
    boards.push_back(noMap);
  }
  for (const fuzz::Family* family : fuzz::AllFamilies()) {
    std::filesystem::path dir = output / family->name;
    std::filesystem::create_directories(dir);
    size_t n = 0;
    for (const fuzz::Bytes& seed : family->seeds(boards)) {
      for (uint8_t header : kHeaders) {
        fuzz::Bytes bytes{header};
        bytes.insert(bytes.end(), seed.begin(), seed.end());
        Write(dir / ("seed-" + std::to_string(n++)), bytes);
      }
    }
  }
  return 0;
}
