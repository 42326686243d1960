// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Colour for the report: only on a terminal, and never when NO_COLOR is set.
#pragma once

#include <string>

namespace sim {

class Style {
 public:
  explicit Style(bool colour = false) : colour_(colour) {}

  // Colour when standard output is a terminal and NO_COLOR is unset or empty.
  static Style ForStdout();

  std::string Heading(const std::string& text) const { return Wrap("1;36", text); }
  std::string Warning(const std::string& text) const { return Wrap("1;33", text); }
  std::string Bad(const std::string& text) const { return Wrap("31", text); }
  std::string Good(const std::string& text) const { return Wrap("32", text); }
  std::string Dim(const std::string& text) const { return Wrap("2", text); }
  // A UEFI status name: green for EFI_SUCCESS, red for errors, plain otherwise.
  std::string Status(const std::string& name) const;

 private:
  std::string Wrap(const char* code, const std::string& text) const;
  bool colour_;
};

}  // namespace sim
