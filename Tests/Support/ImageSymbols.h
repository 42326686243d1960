// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Where in the driver's source a call into the platform was made: return
// addresses into a loaded copy of the driver image, turned into source lines
// and function names, inlined frames included, by llvm-symbolizer from the
// image's debug information. The image exports only its entry point, so
// nothing else can name the code inside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HostProcess.h"

namespace test {

// A function without its parameters, the file as the debug information names it.
using SourceFrame = host::SymbolizedFrame;

class ImageSymbols {
 public:
  // The image file that the loaded copies were made from.
  explicit ImageSymbols(std::string path);
  ~ImageSymbols();
  ImageSymbols(const ImageSymbols&) = delete;
  ImageSymbols& operator=(const ImageSymbols&) = delete;

  // Symbolizes every address that lies in a loaded image of that file, in
  // one call of llvm-symbolizer; the images must still be loaded.
  void Resolve(const std::vector<const void*>& returnAddresses);

  // The frames of a resolved return address, innermost first; none for an
  // address outside the image.
  const std::vector<SourceFrame>& Frames(const void* returnAddress) const;

 private:
  bool InImage(const void* address, uintptr_t& offset);

  std::string path_;
  std::string symbolized_;  // the copy llvm-symbolizer reads, as a /proc path of copy_
  int copy_ = -1;           // the copy, open and already removed from the disk
  std::map<const void*, std::vector<SourceFrame>> frames_;
};

}  // namespace test
