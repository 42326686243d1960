// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// A driver that faults must not take the tool running it down: a guarded
// call catches the fault signal on a stack of its own and returns to its
// caller with where the fault struck, and the loaded images are known by
// address, so that the frames can be named from the image file's debug
// information after the copy that was mapped is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HostTrace.h"

namespace host {

// The loaded images: the base each was mapped at and the file it came from.
void RegisterImage(const void* base, const std::string& path);
void UnregisterImage(const void* base);

struct ImageAddress {
  std::string image;     // the file the image was loaded from
  uintptr_t offset = 0;  // of the address from the image's base
};
// Where an address lies in a loaded image; nothing outside every image.
std::optional<ImageAddress> ImageOf(const void* address);

// A fault signal taken inside a guarded call.
struct CaughtFault {
  int signal = 0;
  uintptr_t address = 0;            // the address the fault names
  std::vector<uintptr_t> frames;    // the faulting instruction, then return addresses
};

// Runs body with SIGSEGV, SIGBUS, SIGILL and SIGFPE caught; after a fault,
// body's frames are abandoned (nothing in them is unwound) and the fault is
// returned. The signals' previous handlers are back when it returns.
std::optional<CaughtFault> RunGuarded(const std::function<void()>& body);

// The fault as a trace records it: its frames placed in their modules and
// named by llvm-symbolizer. The images must still be loaded.
CrashRecord DescribeFault(const CaughtFault& fault, size_t step);

// "SIGSEGV in DevPathToTextPci at MdePkg/.../DevicePathToText.c:83".
std::string CrashSummary(const CrashRecord& crash);

}  // namespace host
