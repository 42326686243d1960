// bayslot-sim: loads the driver image into a simulated UEFI platform built
// from a scenario file, runs the scenario's steps and reports what happened.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "DefaultScenario.h"
#include "HostRun.h"
#include "ImportLspci.h"
#include "Report.h"
#include "ScenarioLoader.h"
#include "TraceJson.h"

namespace {

// Exit status of a scenario the loader refuses.
constexpr int kBadScenario = 2;

struct RunOptions {
  std::string file;
  std::string image;
  bool json = false;
};

int Run(const RunOptions& options) {
  host::Scenario scenario;
  std::string error;
  bool loaded = options.file.empty() ? host::LoadScenarioText(sim::kDefaultScenario, scenario, error)
                                     : host::LoadScenarioFile(options.file, scenario, error);
  if (!loaded) {
    std::string source = options.file.empty() ? "built-in scenario" : options.file;
    // A file that cannot be read is already named in the message.
    std::cerr << "bayslot-sim: " << (error.rfind(source, 0) == 0 ? "" : source + ": ") << error << "\n";
    return kBadScenario;
  }
  host::Trace trace = host::RunScenario(scenario, options.image.empty() ? host::DefaultImagePath() : options.image);
  nlohmann::json json = host::TraceToJson(scenario, trace);
  if (options.json) {
    std::cout << json.dump(2) << "\n";
  } else {
    sim::WriteReport(std::cout, scenario, trace, json);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "bayslot-sim runs the OskanSetBayAndSlotDxe driver image on a simulated UEFI platform that a scenario file "
      "describes (PCI topology, platform port tables, BMC, backplane CPLD, faults, steps), and reports what the "
      "driver did: service statuses, the bus-to-bay/slot map, slot records, IPMI requests, config writes, events, "
      "log lines, pool use and access counters.",
      "bayslot-sim"};
  app.footer(
      "Examples:\n"
      "  bayslot-sim run                            run the built-in default platform\n"
      "  bayslot-sim run Scenarios/default.json     the same, from its file\n"
      "  bayslot-sim run my-board.json --json       the JSON trace of my-board.json");
  app.require_subcommand(1);

  RunOptions options;
  CLI::App* run = app.add_subcommand("run", "Run a scenario against the driver and print a report or its JSON trace");
  run->add_option("FILE", options.file,
                  "Scenario file (JSON with comments, version 1). Without it, the built-in default platform runs");
  run->add_flag("--json", options.json, "Print the JSON trace instead of the report");
  run->add_option("--image", options.image, "Driver image to load (default: the one this build produced)");
  run->footer(
      "A scenario that the loader refuses ends with exit status 2 and a message naming the key, such as\n"
      "  pci.functions[3].secondaryBus: expected 0..255, got 300\n"
      "Example:\n"
      "  bayslot-sim run Scenarios/default.json --json");
  run->callback([&]() { throw CLI::RuntimeError(Run(options)); });

  sim::RegisterImportLspciCommand(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
