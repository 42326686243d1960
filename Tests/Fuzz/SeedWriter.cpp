// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Writes the seed corpora: for every driver family, the boards of the given
// scenario files (and variants of each: the legacy path, no port tables, and
// the real config dumps in place of its ports' and drives' spaces) in that
// family's format under a few headers; for the loader, the scenario files
// themselves, the refused ones included.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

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

// The config space of an lspci dump, read through the loader.
std::optional<host::PciFunction> DumpedFunction(const std::string& file) {
  std::ifstream in(std::string(OSKAN_SOURCE_DIR) + "/Scenarios/realdata/" + file);
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json scenario = {
      {"pci", {{"functions", {{{"name", "d"}, {"location", "0000:00:00.0"}, {"configDump", text.str()}}}}}}};
  host::Scenario loaded;
  std::string error;
  if (!host::LoadScenarioText(scenario.dump(), loaded, error)) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
    return std::nullopt;
  }
  return loaded.functions.front();
}

// The board with every port and drive holding the real dump of its kind.
host::Scenario WithRealDumps(host::Scenario board) {
  const std::pair<host::FunctionType, const char*> kDumps[] = {
      {host::FunctionType::RootPort, "root-port-hotplug-4k.txt"},
      {host::FunctionType::UpstreamPort, "switch-upstream-port-4k.txt"},
      {host::FunctionType::DownstreamPort, "switch-downstream-port-256.txt"},
      {host::FunctionType::Nvme, "nvme-endpoint-4k.txt"},
  };
  for (const auto& [type, file] : kDumps) {
    std::optional<host::PciFunction> dumped = DumpedFunction(file);
    for (host::PciFunction& function : board.functions) {
      if (dumped.has_value() && function.type == type) {
        function.config = dumped->config;
      }
    }
  }
  return board;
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
    std::filesystem::copy_file(argv[i], output / "scenario-loader" / std::filesystem::path(argv[i]).filename(),
                               std::filesystem::copy_options::overwrite_existing);
    host::Scenario board;
    std::string error;
    if (!host::LoadScenarioFile(argv[i], board, error)) {
      continue;
    }
    host::Scenario legacy = board;
    legacy.dsf = host::Dsf{{0x36}};
    host::Scenario noMap = board;
    noMap.dpiPci2.reset();
    boards.push_back(board);
    boards.push_back(legacy);
    boards.push_back(noMap);
    boards.push_back(WithRealDumps(board));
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
