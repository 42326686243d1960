// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// Boot-services pool: every buffer tracked with its size and owner, the
// image's allocations numbered for fault injection, bad frees recorded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostPlatform.h"

namespace host {
namespace {

// Fresh pool is not zero: code that forgets to initialise a buffer sees this.
constexpr uint8_t kFreshPoolByte = 0xAF;

std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

// Compares a stored pair with a bare address, the argument order std::lower_bound uses; Allocate
// and Release both depend on it.
bool AddressBefore(const std::pair<uintptr_t, Pool::Allocation>& live, uintptr_t address) { return live.first < address; }

}  // namespace

Pool::~Pool() {
  // Frees whatever was not released, so pointers from this pool must not be used after it is
  // destroyed.
  for (auto& [address, allocation] : live_) {
    std::free(reinterpret_cast<void*>(address));
  }
}

void* Pool::Allocate(size_t size, Owner owner, uint64_t number) {
  // A zero-byte request still gets a distinct, non-null pointer that can be released, though its
  // recorded size stays 0.
  void* buffer = std::malloc(size == 0 ? 1 : size);
  if (buffer == nullptr) {
    std::fprintf(stderr, "host platform: out of host memory\n");
    // Running out of real host memory ends the run, so callers need no null check and it cannot be
    // mistaken for an injected failure.
    std::abort();
  }
  std::memset(buffer, kFreshPoolByte, size);
  uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
  // Inserting at the sorted position keeps live_ ordered by address, which the binary searches in
  // Release and Holding require.
  live_.insert(std::lower_bound(live_.begin(), live_.end(), address, AddressBefore),
               {address, Allocation{size, owner, number}});
  return buffer;
}

bool Pool::Release(void* buffer) {
  uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
  auto it = std::lower_bound(live_.begin(), live_.end(), address, AddressBefore);
  // Only the exact start address matches. Null, a pointer into the middle of a buffer and a second
  // free all return false without reaching std::free.
  if (it == live_.end() || it->first != address) {
    return false;
  }
  std::free(buffer);
  live_.erase(it);
  return true;
}

const Pool::Allocation* Pool::Holding(const void* address, size_t size) const {
  uintptr_t start = reinterpret_cast<uintptr_t>(address);
  // Finds the first buffer starting after the address; the one before it is the only candidate
  // that can contain the range.
  auto it = std::upper_bound(live_.begin(), live_.end(), start,
                             [](uintptr_t value, const auto& live) { return value < live.first; });
  if (it == live_.begin()) {
    return nullptr;
  }
  --it;
  // With a 0x20-byte buffer at 0x1000, 0x10 bytes from 0x1010 end exactly at 0x1020 and are held;
  // 0x11 bytes are not.
  if (start + size > it->first + it->second.size) {
    return nullptr;
  }
  return &it->second;
}

uint64_t Pool::OutstandingBytes() const {
  uint64_t bytes = 0;
  for (const auto& [address, allocation] : live_) {
    bytes += allocation.size;
  }
  return bytes;
}

EFI_STATUS HostPlatform::AllocatePool(EFI_MEMORY_TYPE type, UINTN size, void** buffer) {
  // Types above 0x6FFFFFFF belong to OEMs and OS loaders; the gap below them is invalid.
  uint32_t kind = static_cast<uint32_t>(type);
  if (buffer == nullptr || type == EfiConventionalMemory || type == EfiPersistentMemory ||
      (kind >= EfiMaxMemoryType && kind < 0x70000000u)) {
    return EFI_INVALID_PARAMETER;
  }
  // Numbers start at 1 and count each request that passes the parameter check, including those
  // then made to fail, so the numbers in failAllocation stay predictable.
  uint64_t number = ++imageAllocations_;
  const CallFault* fault = Intercept(PlatformCall::AllocatePool, {});
  if (fault != nullptr || scenario_.faults.failAllocation.count(number) != 0) {
    *buffer = nullptr;
    // When both kinds of fault apply, the call fault chooses the status.
    return fault != nullptr ? FaultStatus(*fault, EFI_OUT_OF_RESOURCES) : EFI_OUT_OF_RESOURCES;
  }
  *buffer = pool_.Allocate(size, Pool::Owner::Image, number);
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::FreePool(void* buffer) {
  ++imageFrees_;
  if (!pool_.Release(buffer)) {
    Error("FreePool of a buffer the pool did not hand out: " + PointerText(buffer));
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

void* HostPlatform::HandOver(const void* bytes, size_t size) {
  // Uses number 0 and skips the fault checks, so handing data to the image does not shift the
  // numbering of its own allocations.
  void* buffer = pool_.Allocate(size, Pool::Owner::HandedToImage, 0);
  // For size 0 the source may be null, and memcpy must not be given a null pointer even then.
  if (size != 0) {
    std::memcpy(buffer, bytes, size);
  }
  return buffer;
}

void HostPlatform::RunnerFree(void* buffer) {
  // Releases without raising imageFrees_, so the count covers only the image's own FreePool calls.
  if (!pool_.Release(buffer)) {
    Error("a record handed out is not a pool buffer: " + PointerText(buffer));
  }
}

}  // namespace host
