// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Loading driver images: each load maps a fresh copy of the shared object
// under its own temporary name, so its module globals start at zero and two
// images of the same driver can live side by side.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "HostPlatform.h"

namespace host {
namespace {

// Copies the image to a new temporary file; "" when that fails.
std::string CopyImage(const std::string& path) {
  std::string name = (std::filesystem::temp_directory_path() / "oskan-image-XXXXXX.so").string();
  int fd = mkstemps(name.data(), 3);
  if (fd < 0) {
    return "";
  }
  close(fd);
  std::error_code error;
  std::filesystem::copy_file(path, name, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::filesystem::remove(name, error);
    return "";
  }
  return name;
}

}  // namespace

EFI_STATUS HostPlatform::LoadImage(const std::string& path) {
  std::string copy = CopyImage(path);
  if (copy.empty()) {
    Error("cannot copy the driver image " + path);
    return EFI_LOAD_ERROR;
  }
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    Error("cannot load the driver image " + path + ": " + (why != nullptr ? why : "unknown error"));
    std::error_code error;
    std::filesystem::remove(copy, error);
    return EFI_LOAD_ERROR;
  }
  images_.push_back({library, copy});
  auto entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(library, "_ModuleEntryPoint"));
  if (entry == nullptr) {
    Error("the driver image " + path + " has no _ModuleEntryPoint");
    return EFI_LOAD_ERROR;
  }
  return entry(database_.NewImageHandle(), &systemTable_);
}

void HostPlatform::UnloadImages() {
  while (!images_.empty()) {
    Image image = images_.back();
    images_.pop_back();
    dlclose(image.library);
    std::error_code error;
    std::filesystem::remove(image.copyPath, error);
  }
}

}  // namespace host
