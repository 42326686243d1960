// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Loading driver images: each load maps a fresh copy of the shared object,
// so its module globals start at zero and two images of the same driver can
// live side by side. The copy is an anonymous memory file, never a file on
// disk, so that nothing outlives the process however it ends; the frames
// of an image are named from the file it was copied from.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostCrash.h"
#include "HostPlatform.h"
#include "HostRun.h"

namespace host {

int CopyImageToMemory(const std::string& path) {
  int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    return -1;
  }
  int copy = memfd_create("oskan-image", MFD_CLOEXEC);
  struct stat status {};
  bool copied = copy >= 0 && fstat(source, &status) == 0;
  for (off_t offset = 0; copied && offset < status.st_size;) {
    copied = sendfile(copy, source, &offset, static_cast<size_t>(status.st_size - offset)) > 0;
  }
  close(source);
  if (!copied && copy >= 0) {
    close(copy);
    return -1;
  }
  return copy;
}

EFI_STATUS HostPlatform::LoadImage(const std::string& path) {
  int copy = CopyImageToMemory(path);
  if (copy < 0) {
    Error("cannot copy the driver image " + path);
    return EFI_LOAD_ERROR;
  }
  // The memory file stays open while the image is loaded: the loader knows
  // an image by its path, which must not name another image in the meantime.
  void* library = dlopen(("/proc/self/fd/" + std::to_string(copy)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    Error("cannot load the driver image " + path + ": " + (why != nullptr ? why : "unknown error"));
    close(copy);
    return EFI_LOAD_ERROR;
  }
  auto entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(library, "_ModuleEntryPoint"));
  Dl_info info{};
  const void* base = entry != nullptr && dladdr(reinterpret_cast<void*>(entry), &info) != 0 ? info.dli_fbase : nullptr;
  images_.push_back({library, copy, base});
  if (entry == nullptr) {
    Error("the driver image " + path + " has no _ModuleEntryPoint");
    return EFI_LOAD_ERROR;
  }
  RegisterImage(base, path);
  return entry(database_.NewImageHandle(), &systemTable_);
}

void HostPlatform::UnloadImages() {
  while (!images_.empty()) {
    Image image = images_.back();
    images_.pop_back();
    UnregisterImage(image.base);
    dlclose(image.library);
    close(image.copy);
  }
}

}  // namespace host
