// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Running a scenario: build the simulated platform, load the driver image,
// run the steps, and return the trace.
#pragma once

#include <string>

#include "HostScenario.h"
#include "HostTrace.h"

namespace host {

// The driver image the build produced.
std::string DefaultImagePath();

// A copy of the image file in a new anonymous memory file, its descriptor
// (-1 when the copy failed): "/proc/self/fd/N" names a file that dlopen
// maps anew and that nothing can leave behind on the disk.
int CopyImageToMemory(const std::string& path);

// DEBUG output of the image: on, as a debug build prints it, or off after
// each load step (whose constructors turn it on and whose entry point prints
// its two lines), as in a release build with DEBUG compiled out: no log
// lines, and no device-path texts made for them.
enum class DebugOutput { On, Off };

// A fault signal in the driver: the process dies, as the firmware would, or
// the run ends at that step and the trace says where (the simulator's way).
enum class Crashes { Fatal, Reported };

// Runs every step of the scenario against fresh driver images of imagePath.
Trace RunScenario(const Scenario& scenario, const std::string& imagePath = DefaultImagePath(),
                  DebugOutput debug = DebugOutput::On, Crashes crashes = Crashes::Fatal);

// The UEFI name of a status ("EFI_SUCCESS", "EFI_WARN_UNKNOWN_GLYPH", ...).
std::string StatusName(uint64_t status);

}  // namespace host
