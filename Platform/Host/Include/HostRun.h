// Running a scenario: build the simulated platform, load the driver image,
// run the steps, and return the trace.
#pragma once

#include <string>

#include "HostScenario.h"
#include "HostTrace.h"

namespace host {

// The driver image the build produced.
std::string DefaultImagePath();

// Runs every step of the scenario against fresh driver images of imagePath.
Trace RunScenario(const Scenario& scenario, const std::string& imagePath = DefaultImagePath());

// The UEFI name of a status ("EFI_SUCCESS", "EFI_WARN_UNKNOWN_GLYPH", ...).
std::string StatusName(uint64_t status);

}  // namespace host
