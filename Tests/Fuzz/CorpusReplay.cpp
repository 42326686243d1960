// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Runs every input of a driver harness's corpora once, as the harness would,
// in the coverage build: the image's profile counters sit in its writable
// segments, which the harness puts back to their load-time zeros before each
// input, so the profile is written (merged) after every input.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Families.h"
#include "HostRun.h"

namespace {

using WriteProfile = int (*)();

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FAMILY CORPUS-DIR...\n", argv[0]);
    return 2;
  }
  const fuzz::Family* family = nullptr;
  for (const fuzz::Family* known : fuzz::AllFamilies()) {
    if (argv[1] == std::string(known->name)) {
      family = known;
    }
  }
  if (family == nullptr) {
    std::fprintf(stderr, "%s: no family %s\n", argv[0], argv[1]);
    return 2;
  }
  fuzz::BaseBoard();
  fuzz::PrepareImage();
  void* image = dlopen(host::DefaultImagePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto write = image != nullptr ? reinterpret_cast<WriteProfile>(dlsym(image, "OskanWriteImageProfile")) : nullptr;
  if (write == nullptr) {
    std::fprintf(stderr, "%s: the driver image carries no profile runtime\n", argv[0]);
    return 2;
  }

  std::vector<std::filesystem::path> inputs;
  for (int i = 2; i < argc; ++i) {
    if (!std::filesystem::is_directory(argv[i])) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.is_regular_file()) {
        inputs.push_back(entry.path());
      }
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const std::filesystem::path& input : inputs) {
    std::vector<uint8_t> bytes = FileBytes(input);
    fuzz::RunInput(*family, bytes.data(), bytes.size());
    write();
  }
  std::printf("%s: %zu inputs\n", family->name, inputs.size());
  dlclose(image);
  return 0;
}
