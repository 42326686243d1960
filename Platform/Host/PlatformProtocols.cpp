// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The platform protocols a scenario provides, installed each on its own
// handle after the PCI I/O handles: DPI NVMe, DPI PCI-2, the IPMI transport,
// DSF and PLATFORM_SETTING. Their EFIAPI members forward to the platform.
#include <initializer_list>

#include "HostPlatform.h"

namespace host {
namespace {

// Publishes a platform protocol for each section the scenario contains; an absent section leaves
// its protocol uninstalled. InstallPlatformProtocols fills the protocol structures held in
// HostPlatform and registers their addresses, so the platform must outlive their use. When the
// image calls a member, a static function here drops the protocol pointer and forwards the rest to
// HostPlatform::Current(), which holds the behaviour. Slots without a model share one function
// that records an error.
constexpr UINT64 kPlatformProtocolRevision = 1;

// Members the bay/slot driver never calls: a call is recorded as a fault.
EFI_STATUS EFIAPI UnmodelledMember() {
  HostPlatform::Current().Error("a platform-protocol member the platform does not model was called");
  return EFI_UNSUPPORTED;
}

void SetUnmodelled(std::initializer_list<VOID**> members) {
  // One function without parameters stands in for members of differing signatures. This relies on
  // a calling convention in which the caller cleans up the arguments and the status comes back in
  // a register.
  for (VOID** member : members) {
    *member = reinterpret_cast<VOID*>(&UnmodelledMember);
  }
}

EFI_STATUS EFIAPI SendIpmiCommand(OSKAN_IPMI_TRANSPORT_PROTOCOL*, UINT8 NetFn, UINT8 Lun, UINT8 Command,
                                  UINT8* Request, UINT8 RequestSize, UINT8* Response, UINT8* ResponseSize) {
  return HostPlatform::Current().SendIpmi(NetFn, Lun, Command, Request, RequestSize, Response, ResponseSize);
}

EFI_STATUS EFIAPI GetDirectPortEntry(DPI_PCI2_PROTOCOL*, UINT16 Index, DPI_DIRECT_PORT_ENTRY* Entry, UINT16* Count) {
  return HostPlatform::Current().DirectEntry(Index, Entry, Count);
}

EFI_STATUS EFIAPI GetSwitchPortEntry(DPI_PCI2_PROTOCOL*, UINT16 Index, DPI_SWITCH_PORT_ENTRY* Entry, UINT16* Count) {
  return HostPlatform::Current().SwitchEntry(Index, Entry, Count);
}

EFI_STATUS EFIAPI SwizzleNvmeEntries(UINTN Count, ACTIVE_NVME_ENTRY* Entries) {
  return HostPlatform::Current().SwizzleNvmeEntries(Count, Entries);
}

EFI_STATUS EFIAPI GetNvmeBusSequence(UINT8* DriveCount, ACTIVE_NVME_LIST** List) {
  return HostPlatform::Current().NvmeBusSequence(DriveCount, List);
}

EFI_STATUS EFIAPI GetDpiPortInfo(UINTN Index, VOID** Info) { return HostPlatform::Current().DpiPortInfo(Index, Info); }

BOOLEAN EFIAPI IsFeatureSet(UINTN Feature) { return HostPlatform::Current().IsFeatureSet(Feature); }

EFI_STATUS EFIAPI GetSettingValue(PLATFORM_SETTING_PROTOCOL*, EFI_GUID* Namespace, CHAR16* Name, UINT16* Size,
                                  VOID** Value) {
  return HostPlatform::Current().SettingValue(Namespace, Name, Size, Value);
}

}  // namespace

void HostPlatform::InstallPlatformProtocols() {
  if (scenario_.dpiNvme.has_value()) {
    // The listed slots must be filled before the install below, since a null slot would crash the
    // caller instead of recording an error.
    SetUnmodelled({&dpiNvme_.Member0, &dpiNvme_.Member1, &dpiNvme_.Member4, &dpiNvme_.Member5, &dpiNvme_.Member6});
    // Without host:: the name would find HostPlatform's own method of that name, which cannot be
    // stored as a plain function pointer. GetNvmeBusSequence needs no qualifier because the method
    // it forwards to is named differently.
    dpiNvme_.SwizzleNvmeEntries = host::SwizzleNvmeEntries;
    dpiNvme_.GetNvmeBusSequence = GetNvmeBusSequence;
    dpiNvme_.GetDpiPortInfo = GetDpiPortInfo;
    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gDpiNvmeProtocolGuid, &dpiNvme_);
  }
  if (scenario_.dpiPci2.has_value()) {
    if (scenario_.dpiPci2->direct.has_value()) {
      for (const DirectPortEntry& entry : *scenario_.dpiPci2->direct) {
        // An entry without a device path still adds an empty one, so directPaths_[i] stays matched
        // to direct entry i.
        directPaths_.push_back(entry.devicePath.value_or(Bytes{}));
      }
    }
    SetUnmodelled({&dpiPci2_.Member0, &dpiPci2_.Member2, &dpiPci2_.Member3, &dpiPci2_.Member4, &dpiPci2_.Member5,
                   &dpiPci2_.Member6, &dpiPci2_.Member7});
    dpiPci2_.GetDirectPortEntry = GetDirectPortEntry;
    dpiPci2_.GetSwitchPortEntry = GetSwitchPortEntry;
    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gDpiPci2ProtocolGuid, &dpiPci2_);
  }
  if (scenario_.bmc.has_value()) {
    ipmi_.Revision = kPlatformProtocolRevision;
    ipmi_.SendIpmiCommand = SendIpmiCommand;
    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gOskanIpmiTransportProtocolGuid, &ipmi_);
  }
  // IsFeatureSet in the platform checks for this section again and treats a missing one as no
  // features set.
  if (scenario_.dsf.has_value()) {
    SetUnmodelled({&dsf_.Member0, &dsf_.Member1, &dsf_.Member2, &dsf_.Member3, &dsf_.Member4, &dsf_.Member5});
    dsf_.IsFeatureSet = host::IsFeatureSet;
    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gDsfProtocolGuid, &dsf_);
  }
  // SettingValue dereferences scenario_.settings without testing it, so its protocol may be
  // installed only when the section exists.
  if (scenario_.settings.has_value()) {
    settings_.Revision = kPlatformProtocolRevision;
    settings_.GetSettingValue = GetSettingValue;
    EFI_HANDLE handle = nullptr;
    database_.Install(&handle, gPlatformSettingProtocolGuid, &settings_);
  }
}

}  // namespace host
