// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Colour for the report, decided once from the terminal and NO_COLOR.
#include "Style.h"

#include <cstdlib>

#include <unistd.h>

namespace sim {

Style Style::ForStdout() {
  const char* noColour = std::getenv("NO_COLOR");
  return Style(isatty(STDOUT_FILENO) != 0 && (noColour == nullptr || *noColour == '\0'));
}

std::string Style::Status(const std::string& name) const {
  if (name == "EFI_SUCCESS") {
    return Good(name);
  }
  // Warnings have names too, but only errors are worth red.
  bool warning = name.rfind("EFI_WARN", 0) == 0;
  return warning ? name : Bad(name);
}

std::string Style::Wrap(const char* code, const std::string& text) const {
  return colour_ ? "\033[" + std::string(code) + "m" + text + "\033[0m" : text;
}

}  // namespace sim
