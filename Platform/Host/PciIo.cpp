// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// One EFI_PCI_IO_PROTOCOL and one device path per PCI function that has a
// PCI I/O handle. Pci.Read, Pci.Write and GetLocation are modelled (each can
// be failed by faults.failCalls); the other members return EFI_UNSUPPORTED.
#include <algorithm>
#include <cstring>
#include <functional>

#include "HostEfiStub.h"
#include "HostPlatform.h"

namespace host {
namespace {

// Gives the image its PCI I/O view of the simulated functions. InstallPciFunctions builds one
// instance per function that wants a handle and registers its protocol and device path. The static
// entry points pass each call to the current HostPlatform, which turns the protocol pointer back
// into a function index through FunctionOf. Configuration accesses then go element by element
// through ConfigRead and ConfigWrite, so they share the counters, write masks and trace with the
// other access paths.
constexpr uint64_t kPciIoSignature = 0x4F4963505348ULL;  // "HSPciIO"

EFI_STATUS EFIAPI PciRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                          VOID* Buffer) {
  return HostPlatform::Current().PciIoConfig(This, Width, Offset, Count, Buffer, false);
}

EFI_STATUS EFIAPI PciWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                           VOID* Buffer) {
  return HostPlatform::Current().PciIoConfig(This, Width, Offset, Count, Buffer, true);
}

EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus, UINTN* Device,
                              UINTN* Function) {
  return HostPlatform::Current().PciIoLocation(This, Segment, Bus, Device, Function);
}

bool ByAddress(const std::pair<const EFI_PCI_IO_PROTOCOL*, size_t>& a,
               const std::pair<const EFI_PCI_IO_PROTOCOL*, size_t>& b) {
  // std::less gives a total order even for pointers to unrelated objects, which the built-in <
  // does not promise.
  return std::less<const EFI_PCI_IO_PROTOCOL*>()(a.first, b.first);
}

void FillMembers(EFI_PCI_IO_PROTOCOL& pciIo) {
  SetUnsupported(pciIo.PollMem);
  SetUnsupported(pciIo.PollIo);
  SetUnsupported(pciIo.Mem.Read);
  SetUnsupported(pciIo.Mem.Write);
  SetUnsupported(pciIo.Io.Read);
  SetUnsupported(pciIo.Io.Write);
  pciIo.Pci.Read = PciRead;
  pciIo.Pci.Write = PciWrite;
  SetUnsupported(pciIo.CopyMem);
  SetUnsupported(pciIo.Map);
  SetUnsupported(pciIo.Unmap);
  SetUnsupported(pciIo.AllocateBuffer);
  SetUnsupported(pciIo.FreeBuffer);
  SetUnsupported(pciIo.Flush);
  pciIo.GetLocation = GetLocation;
  SetUnsupported(pciIo.Attributes);
  SetUnsupported(pciIo.GetBarAttributes);
  SetUnsupported(pciIo.SetBarAttributes);
  pciIo.RomSize = 0;
  pciIo.RomImage = nullptr;
}

}  // namespace

void HostPlatform::InstallPciFunctions() {
  // pciIo_ and devicePaths_ are indexed by function number, with empty slots for functions without
  // a handle. Sizing them before the loop also keeps addresses given to the database valid, since
  // nothing here grows the outer vectors afterwards.
  pciIo_.resize(pci_.Count());
  pciIoFunctions_.reserve(pci_.Count());
  devicePaths_.resize(pci_.Count());
  for (size_t i = 0; i < pci_.Count(); ++i) {
    const PciFunction& function = pci_.Function(i);
    if (!function.pciIo) {
      continue;
    }
    auto instance = std::make_unique<HostPciIo>();
    std::memset(&instance->protocol, 0, sizeof(instance->protocol));
    FillMembers(instance->protocol);
    instance->signature = kPciIoSignature;
    instance->function = i;
    // The protocol lives in a heap object, so this pointer still holds after the unique_ptr is
    // moved into pciIo_ on the next line.
    pciIoFunctions_.emplace_back(&instance->protocol, i);
    pciIo_[i] = std::move(instance);
    devicePaths_[i] = function.devicePath;
    // A given path may lack its end node or hold a node longer than its
    // bytes: zeros beyond the longest node a header can announce make every
    // walk that checks lengths stop at a node of length 0, inside the buffer.
    if (function.givenDevicePath.has_value()) {
      // That is 65,540 zero bytes. A node starting at the last given byte and announcing 65,535
      // bytes still leads to a whole zero header inside the buffer. The padding must be added
      // before data() is passed to the database, because growing the vector can move it.
      devicePaths_[i].insert(devicePaths_[i].end(), MAX_UINT16 + 1 + sizeof(EFI_DEVICE_PATH_PROTOCOL), 0);
    }

    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gEfiPciIoProtocolGuid, &pciIo_[i]->protocol);
    if (!devicePaths_[i].empty()) {
      // Uses the same handle variable as the PCI I/O install, so the path belongs with that
      // protocol. A function with an empty path gets no device path protocol.
      database_.Install(&handle, gEfiDevicePathProtocolGuid, devicePaths_[i].data());
    }
  }
  // FunctionOf searches by binary search with the same comparison, so it works only once this sort
  // is done.
  std::sort(pciIoFunctions_.begin(), pciIoFunctions_.end(), ByAddress);
}

EFI_PCI_IO_PROTOCOL* HostPlatform::PciIoOf(size_t function) {
  if (function >= pciIo_.size() || pciIo_[function] == nullptr) {
    return nullptr;
  }
  return &pciIo_[function]->protocol;
}

std::optional<size_t> HostPlatform::FunctionOf(const EFI_PCI_IO_PROTOCOL* pciIo) const {
  // Only pointers this platform handed out are turned back into instances.
  auto it = std::lower_bound(pciIoFunctions_.begin(), pciIoFunctions_.end(), std::make_pair(pciIo, size_t{0}), ByAddress);
  // The pointer is compared before anything is read through it, so a foreign pointer is rejected
  // without being dereferenced. The signature is then read from the platform's own instance and
  // catches one that has been overwritten.
  if (it == pciIoFunctions_.end() || it->first != pciIo || pciIo_[it->second]->signature != kPciIoSignature) {
    return std::nullopt;
  }
  return it->second;
}

std::string HostPlatform::PortName(const EFI_PCI_IO_PROTOCOL* pciIo) const {
  std::optional<size_t> function = FunctionOf(pciIo);
  return function.has_value() ? pci_.Function(*function).name : std::string();
}

EFI_STATUS HostPlatform::PciIoConfig(EFI_PCI_IO_PROTOCOL* pciIo, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                     UINTN count, void* buffer, bool write) {
  // A failed read leaves the buffer as it was; a failed write changes nothing.
  if (const CallFault* fault =
          Intercept(write ? PlatformCall::PciWrite : PlatformCall::PciRead, {.pciIo = pciIo, .offset = offset})) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  std::optional<size_t> function = FunctionOf(pciIo);
  if (!function.has_value() || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  uint8_t size = 0;
  switch (width) {
    case EfiPciIoWidthUint8:
      size = 1;
      break;
    case EfiPciIoWidthUint16:
      size = 2;
      break;
    case EfiPciIoWidthUint32:
      size = 4;
      break;
    // The 64-bit, FIFO and fill widths end here, which also guarantees that size is not zero in
    // the modulo below.
    default:
      return EFI_INVALID_PARAMETER;
  }
  // Offset 0x3E with 4-byte width is refused, as 0x3E % 4 is 2. Testing count on its own first
  // keeps size * count from overflowing in the sum.
  if (offset % size != 0 || count > kConfigSpaceSize || uint64_t{offset} + uint64_t{size} * count > kConfigSpaceSize) {
    return EFI_UNSUPPORTED;
  }
  const PciFunction& f = pci_.Function(*function);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // A count of 0 falls through to success and touches neither the buffer nor the counters.
  for (UINTN i = 0; i < count; ++i) {
    ConfigAddress address{f.segment, f.bus, f.device, f.function, static_cast<uint16_t>(offset + i * size)};
    uint32_t value = 0;
    if (write) {
      // Copies only size bytes into a zeroed value, so the upper bytes stay 0; memcpy also allows
      // an unaligned caller buffer.
      std::memcpy(&value, bytes + i * size, size);
      // The result is ignored: a write whose bits are all masked off still counts as a success.
      ConfigWrite(address, size, value, true);
    } else {
      value = ConfigRead(address, size);
      std::memcpy(bytes + i * size, &value, size);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS HostPlatform::PciIoLocation(EFI_PCI_IO_PROTOCOL* pciIo, UINTN* segment, UINTN* bus, UINTN* device,
                                       UINTN* function) {
  if (const CallFault* fault = Intercept(PlatformCall::GetLocation, {.pciIo = pciIo})) {
    return FaultStatus(*fault, EFI_DEVICE_ERROR);
  }
  std::optional<size_t> index = FunctionOf(pciIo);
  // All pointers are checked before the first store, so a refused call leaves the caller's
  // variables unchanged.
  if (!index.has_value() || segment == nullptr || bus == nullptr || device == nullptr || function == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const PciFunction& f = pci_.Function(*index);
  *segment = f.segment;
  *bus = f.bus;
  *device = f.device;
  *function = f.function;
  return EFI_SUCCESS;
}

}  // namespace host
