// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One driver image loaded for a whole fuzzing run. A sanitizer-instrumented
// image cannot be unloaded and loaded again inside one libFuzzer process, so
// the image stays mapped and its writable segments are put back to their
// load-time bytes before every input: what a fresh load would give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostUefi.h"

namespace fuzz {

class ImageSnapshot {
 public:
  // A writable stretch of the loaded image, as the loader left it.
  struct Region {
    uintptr_t start = 0;
    std::vector<uint8_t> bytes;
  };

  // Loads the image at path and records its writable segments (without the
  // part the loader makes read-only after relocation). Aborts with a message
  // when the image cannot be loaded or has no entry point.
  explicit ImageSnapshot(const std::string& path);
  ~ImageSnapshot();
  ImageSnapshot(const ImageSnapshot&) = delete;
  ImageSnapshot& operator=(const ImageSnapshot&) = delete;

  // Writes the load-time bytes back over every writable segment.
  void Restore() const;
  // The bytes the writable segments hold now, in the order of Regions().
  std::vector<std::vector<uint8_t>> Current() const;

  const std::vector<Region>& Regions() const { return regions_; }
  uintptr_t Base() const { return base_; }
  EFI_IMAGE_ENTRY_POINT Entry() const { return entry_; }

 private:
  void* library_ = nullptr;
  uintptr_t base_ = 0;
  EFI_IMAGE_ENTRY_POINT entry_ = nullptr;
  std::vector<Region> regions_;
};

}  // namespace fuzz
