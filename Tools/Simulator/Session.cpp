// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Loading a scenario and running it, with the map for the views that need it.
#include "Session.h"

#include "DefaultScenario.h"
#include "FaultEffects.h"
#include "HostRun.h"
#include "ScenarioLoader.h"
#include "TraceJson.h"

namespace sim {

// Both loaders fill scenario and error, and an empty file name picks the built-in text instead of
// a path.
std::optional<host::Scenario> LoadScenario(const std::string& file, std::ostream& err) {
  host::Scenario scenario;
  std::string error;
  bool loaded = file.empty() ? host::LoadScenarioText(kDefaultScenario, scenario, error)
                             : host::LoadScenarioFile(file, scenario, error);
  if (!loaded) {
    // The source is put in front only when the message doesn't already start with it, so "a.json:
    // cannot open" isn't printed as "a.json: a.json: cannot open".
    std::string source = file.empty() ? "built-in scenario" : file;
    // A file that cannot be read is already named in the message.
    err << "bayslot-sim: " << (error.rfind(source, 0) == 0 ? "" : source + ": ") << error << "\n";
    return std::nullopt;
  }
  return scenario;
}

// The step loop has no break, so a later map overwrites an earlier one. The listener loop fills
// only an empty map, so a step's map wins over a listener's.
bool FindHandedOutMap(Session& session) {
  for (size_t i = 0; i < session.trace.steps.size(); i++) {
    if (session.trace.steps[i].map) {
      session.map = session.trace.steps[i].map;
      session.mapSource = "as step " + std::to_string(i) + " GetNVMeBaySlotMap handed it out";
    }
  }
  for (const host::EventRecord& event : session.trace.events) {
    for (const host::CallRecord& call : event.listenerCalls) {
      if (call.map && !session.map) {
        session.map = call.map;
        session.mapSource = "as a listener of " + event.event + " got it";
      }
    }
  }
  return session.map.has_value();
}

void SetMapAfterSteps(Session& session, const std::optional<host::MapSnapshot>& map, uint64_t status) {
  session.map = map;
  session.mapSource = map ? "as GetNVMeBaySlotMap hands it out after the scenario's steps"
                          : "GetNVMeBaySlotMap after the scenario's steps returned " + host::StatusName(status);
}

// The scenario runs first, then a map is looked for in its trace. Further runs follow only where
// they're needed, all on the same resolved image path.
Session RunSession(host::Scenario scenario, const std::string& imagePath) {
  std::string image = imagePath.empty() ? host::DefaultImagePath() : imagePath;
  Session session;
  session.image = image;
  session.trace = host::RunScenario(scenario, image, host::DebugOutput::On, host::Crashes::Reported);
  session.json = host::TraceToJson(scenario, session.trace);
  FindHandedOutMap(session);
  if (session.trace.crash) {
    // Nothing after the crash can be asked of the driver.
    if (!session.map) {
      session.mapSource = "the driver crashed in step " + std::to_string(session.trace.crash->step);
    }
  } else if (!session.map) {
    // The extra call goes into a copy, so session.trace and session.json keep only the scenario's
    // own steps. The added step is the last one, hence steps.back().
    host::Scenario probe = scenario;
    probe.steps.push_back({"GetNVMeBaySlotMap", true});
    host::Trace probed = host::RunScenario(probe, image, host::DebugOutput::On, host::Crashes::Reported);
    SetMapAfterSteps(session, probed.steps.back().map, probed.steps.back().status);
  }
  // Without injected faults, faultFree stays empty, and readers must check it before use.
  if (HasInjectedFaults(scenario)) {
    host::Scenario faultFree = WithoutFaults(scenario);
    session.faultFree = host::RunScenario(faultFree, image, host::DebugOutput::On, host::Crashes::Reported);
    session.faultFreeJson = host::TraceToJson(faultFree, *session.faultFree);
  }
  // The move comes last because the runs and the JSON above still read scenario.
  session.scenario = std::move(scenario);
  return session;
}

}  // namespace sim
