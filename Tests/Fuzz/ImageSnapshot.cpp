// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Finding the driver image's writable segments with dl_iterate_phdr and
// putting their load-time bytes back.
#include "ImageSnapshot.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {
namespace {

struct Search {
  uintptr_t base = 0;
  const char* name = nullptr;
  std::vector<ImageSnapshot::Region>* regions = nullptr;
  bool found = false;
};

// Writable PT_LOAD ranges of the object, minus its PT_GNU_RELRO range.
int CollectWritable(struct dl_phdr_info* info, size_t, void* context) {
  auto* search = static_cast<Search*>(context);
  if (info->dlpi_addr != search->base || info->dlpi_name == nullptr ||
      std::strcmp(info->dlpi_name, search->name) != 0) {
    return 0;
  }
  search->found = true;
  uintptr_t relroStart = 0;
  uintptr_t relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO) {
      relroStart = info->dlpi_addr + header.p_vaddr;
      relroEnd = relroStart + header.p_memsz;
    }
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0) {
      continue;
    }
    uintptr_t start = info->dlpi_addr + header.p_vaddr;
    uintptr_t end = start + header.p_memsz;
    // RELRO sits at the start of the writable segment; the loader made it read-only.
    if (relroEnd > start && relroStart < end) {
      start = std::max(start, relroEnd);
    }
    if (start < end) {
      search->regions->push_back({start, std::vector<uint8_t>(end - start)});
    }
  }
  return 1;
}

// The image's globals carry sanitizer redzones, which an instrumented copy
// (or the sanitizers' memcpy) would report; this copy is not instrumented and
// goes a word at a time where both ends are aligned, else byte by byte.
__attribute__((no_sanitize("address", "undefined"))) void CopyBytes(volatile uint8_t* to, const volatile uint8_t* from,
                                                                    size_t size) {
  size_t i = 0;
  if (reinterpret_cast<uintptr_t>(to) % sizeof(uint64_t) == reinterpret_cast<uintptr_t>(from) % sizeof(uint64_t)) {
    for (; i < size && reinterpret_cast<uintptr_t>(to + i) % sizeof(uint64_t) != 0; ++i) {
      to[i] = from[i];
    }
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
      *reinterpret_cast<volatile uint64_t*>(to + i) = *reinterpret_cast<const volatile uint64_t*>(from + i);
    }
  }
  for (; i < size; ++i) {
    to[i] = from[i];
  }
}

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "image snapshot: %s\n", text.c_str());
  std::abort();
}

}  // namespace

ImageSnapshot::ImageSnapshot(const std::string& path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* why = dlerror();
    Fail("cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
  entry_ = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(dlsym(library_, "_ModuleEntryPoint"));
  if (entry_ == nullptr) {
    Fail(path + " has no _ModuleEntryPoint");
  }
  struct link_map* map = nullptr;
  if (dlinfo(library_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    Fail("no link map for " + path);
  }
  base_ = map->l_addr;
  Search search{map->l_addr, map->l_name, &regions_, false};
  dl_iterate_phdr(CollectWritable, &search);
  if (!search.found || regions_.empty()) {
    Fail("no writable segment found in " + path);
  }
  for (Region& region : regions_) {
    CopyBytes(region.bytes.data(), reinterpret_cast<const uint8_t*>(region.start), region.bytes.size());
  }
}

// The image stays loaded: an instrumented image must not be unloaded while
// the sanitizers still know its globals and coverage counters.
ImageSnapshot::~ImageSnapshot() = default;

void ImageSnapshot::Restore() const {
  for (const Region& region : regions_) {
    CopyBytes(reinterpret_cast<uint8_t*>(region.start), region.bytes.data(), region.bytes.size());
  }
}

std::vector<std::vector<uint8_t>> ImageSnapshot::Current() const {
  std::vector<std::vector<uint8_t>> now;
  for (const Region& region : regions_) {
    std::vector<uint8_t> bytes(region.bytes.size());
    CopyBytes(bytes.data(), reinterpret_cast<const uint8_t*>(region.start), bytes.size());
    now.push_back(std::move(bytes));
  }
  return now;
}

}  // namespace fuzz
