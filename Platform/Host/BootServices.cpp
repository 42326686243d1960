// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The boot-services and runtime-services tables and the system table that a
// loaded image receives. Each entry is an EFIAPI function that forwards to the
// active platform; services the driver has no use for return EFI_UNSUPPORTED.
#include <cstring>
#include <vector>

#include "HostEfiStub.h"
#include "HostPlatform.h"

namespace host {
namespace {

// Lets driver code call UEFI services that a simulated platform carries out. A call through a
// table entry lands in a free function here, which asks HostPlatform::Current() for the platform
// at call time, because the UEFI signatures carry no object pointer. Some services check their
// arguments, some then let Intercept end the call with an injected fault, and the rest of the work
// goes to the platform, its events or its protocol database. BuildTables wires these functions
// into tables that are members of the platform, so the pointers in the system table are good only
// while that object lives.
EFI_TPL EFIAPI RaiseTpl(EFI_TPL newTpl) {
  HostPlatform& platform = HostPlatform::Current();
  EFI_TPL old = platform.Tpl();
  platform.SetTpl(newTpl);
  return old;
}

// Takes the level that the matching RaiseTpl returned, so nested raises are undone in reverse
// order: going from 4 to 8 to 16 returns 4 and then 8, and restoring 8 and then 4 ends where it
// began.
VOID EFIAPI RestoreTpl(EFI_TPL oldTpl) { HostPlatform::Current().SetTpl(oldTpl); }

EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  return HostPlatform::Current().AllocatePool(type, size, buffer);
}

EFI_STATUS EFIAPI FreePoolService(VOID* buffer) { return HostPlatform::Current().FreePool(buffer); }

EFI_STATUS EFIAPI CreateEventService(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                                     EFI_EVENT* event) {
  // Create's result is written through this pointer, so it is tested before an event exists; the
  // other arguments go to Create unchecked.
  if (event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *event = HostPlatform::Current().Events().Create(type, tpl, notify, context);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalEventService(EFI_EVENT event) {
  return HostPlatform::Current().Events().Signal(event) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI CloseEventService(EFI_EVENT event) {
  return HostPlatform::Current().Events().Close(event) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE* handle, EFI_GUID* guid, EFI_INTERFACE_TYPE type,
                                                  VOID* interface) {
  // Tested ahead of Intercept, so a call with a wrong interface type is refused without being
  // offered for fault injection.
  if (type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HostPlatform& platform = HostPlatform::Current();
  // A fault returns before the platform is asked to install, so the failed call leaves the handle
  // and the database as they were.
  if (const CallFault* fault = platform.Intercept(PlatformCall::InstallProtocolInterface, {.guid = guid})) {
    return FaultStatus(*fault, EFI_OUT_OF_RESOURCES);
  }
  return platform.InstallProtocolInterface(handle, guid, interface);
}

EFI_STATUS EFIAPI UninstallProtocolInterfaceService(EFI_HANDLE handle, EFI_GUID* guid, VOID* interface) {
  HostPlatform& platform = HostPlatform::Current();
  if (const CallFault* fault = platform.Intercept(PlatformCall::UninstallProtocolInterface, {.guid = guid})) {
    return FaultStatus(*fault, EFI_ACCESS_DENIED);
  }
  return platform.UninstallProtocolInterface(handle, guid, interface);
}

EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE handle, EFI_GUID* guid, VOID** interface) {
  if (guid == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  // The output is already null here, so a caller that ignores an injected failure finds a null
  // interface and not a stale pointer.
  HostPlatform& platform = HostPlatform::Current();
  if (const CallFault* fault = platform.Intercept(PlatformCall::HandleProtocol, {.handle = handle, .guid = guid})) {
    return FaultStatus(*fault, EFI_UNSUPPORTED);
  }
  return platform.Database().Get(handle, *guid, interface);
}

EFI_STATUS EFIAPI RegisterProtocolNotifyService(EFI_GUID* guid, EFI_EVENT event, VOID** registration) {
  if (guid == nullptr || event == nullptr || registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *registration = HostPlatform::Current().Database().RegisterNotify(*guid, event);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleService(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID* guid, VOID* key, UINTN* size,
                                      EFI_HANDLE* buffer) {
  return HostPlatform::Current().LocateHandle(type, guid, key, size, buffer);
}

EFI_STATUS EFIAPI LocateDevicePathService(EFI_GUID* guid, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device) {
  return HostPlatform::Current().LocateDevicePath(guid, path, device);
}

EFI_STATUS EFIAPI OpenProtocolService(EFI_HANDLE handle, EFI_GUID* guid, VOID** interface, EFI_HANDLE agent,
                                      EFI_HANDLE controller, UINT32 attributes) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The whole attribute value is compared, not single bits, so a combination such as BY_DRIVER
  // with EXCLUSIVE (0x10 | 0x20 = 0x30) takes the default branch. The agent and controller are not
  // used, as no record of the open is kept.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL: {
      // Checked inside this case because a TEST_PROTOCOL open may pass a null interface.
      if (interface == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      *interface = nullptr;
      return HostPlatform::Current().Database().Get(handle, *guid, interface);
    }
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL: {
      // Get needs somewhere to put the interface; only its status matters to this caller.
      VOID* ignored = nullptr;
      return HostPlatform::Current().Database().Get(handle, *guid, &ignored);
    }
    default:
      // Driver-model opens (BY_DRIVER, EXCLUSIVE, BY_CHILD_CONTROLLER) are not modelled.
      return EFI_UNSUPPORTED;
  }
}

EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID* guid, VOID* key,
                                            UINTN* count, EFI_HANDLE** buffer) {
  return HostPlatform::Current().LocateHandleBuffer(type, guid, key, count, buffer);
}

EFI_STATUS EFIAPI LocateProtocolService(EFI_GUID* guid, VOID* registration, VOID** interface) {
  return HostPlatform::Current().LocateProtocol(guid, registration, interface);
}

// Both pointers are borrowed from the caller's argument list, and the pairs live only as long as
// the call that collected them.
struct Pair {
  EFI_GUID* guid;
  VOID* interface;
};

// The (GUID, interface) pairs of a multiple-interfaces call, up to the NULL GUID.
std::vector<Pair> CollectPairs(VA_LIST& args) {
  std::vector<Pair> pairs;
  // The GUID is read and tested before its interface, since the terminator has no interface after
  // it. Arguments A, a, B, b, NULL give two pairs, and a lone NULL gives none. Nothing else ends
  // the loop, so the caller must pass the NULL.
  for (EFI_GUID* guid = VA_ARG(args, EFI_GUID*); guid != nullptr; guid = VA_ARG(args, EFI_GUID*)) {
    pairs.push_back({guid, VA_ARG(args, VOID*)});
  }
  return pairs;
}

// All pairs are installed or none: a failure removes the ones installed so far.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesService(EFI_HANDLE* handle, ...) {
  if (handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VA_LIST args;
  VA_START(args, handle);
  // Collected before the first installation because a rollback has to revisit earlier pairs, while
  // an argument list is read forwards.
  std::vector<Pair> pairs = CollectPairs(args);
  VA_END(args);

  HostPlatform& platform = HostPlatform::Current();
  // Intercept is asked once for the whole call and is told only the first GUID, or null for an
  // empty list.
  const EFI_GUID* first = pairs.empty() ? nullptr : pairs.front().guid;
  if (const CallFault* fault = platform.Intercept(PlatformCall::InstallMultipleProtocolInterfaces, {.guid = first})) {
    return FaultStatus(*fault, EFI_OUT_OF_RESOURCES);
  }
  // Installing on a null handle creates one and writes it back, so the caller's value is kept for
  // the failure path.
  EFI_HANDLE original = *handle;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Calls the platform directly and not the single-interface service above, which would consult
    // Intercept again for each pair.
    EFI_STATUS status = platform.InstallProtocolInterface(handle, pairs[i].guid, pairs[i].interface);
    if (EFI_ERROR(status)) {
      // Testing before decrementing keeps the unsigned index from wrapping: a failure at i = 2
      // removes pairs 1 and 0, and one at i = 0 removes nothing. The removals use the current
      // handle, so it is reset only after them.
      for (size_t j = i; j-- > 0;) {
        platform.UninstallProtocolInterface(*handle, pairs[j].guid, pairs[j].interface);
      }
      *handle = original;
      return status;
    }
  }
  return EFI_SUCCESS;
}

// All pairs are removed or none: a failure puts back the ones removed so far.
EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesService(EFI_HANDLE handle, ...) {
  VA_LIST args;
  VA_START(args, handle);
  std::vector<Pair> pairs = CollectPairs(args);
  VA_END(args);

  HostPlatform& platform = HostPlatform::Current();
  for (size_t i = 0; i < pairs.size(); ++i) {
    EFI_STATUS status = platform.UninstallProtocolInterface(handle, pairs[i].guid, pairs[i].interface);
    if (EFI_ERROR(status)) {
      // Puts pairs back in reverse order, starting with the one before the failure; the failed
      // pair itself is not reinstalled.
      for (size_t j = i; j-- > 0;) {
        // Install takes the handle by address, so each pass gives it a fresh copy and the handle
        // used for the other pairs cannot change.
        EFI_HANDLE again = handle;
        platform.Database().Install(&again, *pairs[j].guid, pairs[j].interface);
      }
      // The caller gets this fixed code whatever status the failing removal gave.
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

VOID EFIAPI CopyMemService(VOID* destination, VOID* source, UINTN length) {
  // memmove and not memcpy, because UEFI's CopyMem allows the two buffers to overlap.
  std::memmove(destination, source, length);
}

// The UEFI order is size and then value, the reverse of memset's last two arguments.
VOID EFIAPI SetMemService(VOID* buffer, UINTN size, UINT8 value) { std::memset(buffer, value, size); }

VOID EFIAPI ResetSystemService(EFI_RESET_TYPE, EFI_STATUS, UINTN, VOID*) {
  HostPlatform::Current().Error("ResetSystem called");
}

}  // namespace

// To support a further service, write its wrapper above and assign it here in place of the
// SetUnsupported line.
void HostPlatform::BuildTables() {
  EFI_BOOT_SERVICES& bs = bootServices_;
  bs.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bs.Hdr.Revision = EFI_BOOT_SERVICES_REVISION;
  bs.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  bs.RaiseTPL = RaiseTpl;
  bs.RestoreTPL = RestoreTpl;
  SetUnsupported(bs.AllocatePages);
  SetUnsupported(bs.FreePages);
  SetUnsupported(bs.GetMemoryMap);
  bs.AllocatePool = AllocatePoolService;
  bs.FreePool = FreePoolService;
  bs.CreateEvent = CreateEventService;
  SetUnsupported(bs.SetTimer);
  SetUnsupported(bs.WaitForEvent);
  bs.SignalEvent = SignalEventService;
  bs.CloseEvent = CloseEventService;
  SetUnsupported(bs.CheckEvent);
  bs.InstallProtocolInterface = InstallProtocolInterfaceService;
  SetUnsupported(bs.ReinstallProtocolInterface);
  bs.UninstallProtocolInterface = UninstallProtocolInterfaceService;
  bs.HandleProtocol = HandleProtocolService;
  bs.RegisterProtocolNotify = RegisterProtocolNotifyService;
  bs.LocateHandle = LocateHandleService;
  bs.LocateDevicePath = LocateDevicePathService;
  SetUnsupported(bs.InstallConfigurationTable);
  SetUnsupported(bs.LoadImage);
  SetUnsupported(bs.StartImage);
  SetUnsupported(bs.Exit);
  SetUnsupported(bs.UnloadImage);
  SetUnsupported(bs.ExitBootServices);
  SetUnsupported(bs.GetNextMonotonicCount);
  SetUnsupported(bs.Stall);
  SetUnsupported(bs.SetWatchdogTimer);
  SetUnsupported(bs.ConnectController);
  SetUnsupported(bs.DisconnectController);
  bs.OpenProtocol = OpenProtocolService;
  // Matches OpenProtocolService, which records no opens that could be closed.
  SetUnsupported(bs.CloseProtocol);
  SetUnsupported(bs.OpenProtocolInformation);
  SetUnsupported(bs.ProtocolsPerHandle);
  bs.LocateHandleBuffer = LocateHandleBufferService;
  bs.LocateProtocol = LocateProtocolService;
  bs.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfacesService;
  bs.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfacesService;
  SetUnsupported(bs.CalculateCrc32);
  bs.CopyMem = CopyMemService;
  bs.SetMem = SetMemService;
  SetUnsupported(bs.CreateEventEx);

  EFI_RUNTIME_SERVICES& rt = runtimeServices_;
  rt.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  rt.Hdr.Revision = EFI_BOOT_SERVICES_REVISION;
  rt.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  SetUnsupported(rt.GetTime);
  SetUnsupported(rt.SetTime);
  SetUnsupported(rt.GetWakeupTime);
  SetUnsupported(rt.SetWakeupTime);
  SetUnsupported(rt.SetVirtualAddressMap);
  SetUnsupported(rt.ConvertPointer);
  SetUnsupported(rt.GetVariable);
  SetUnsupported(rt.GetNextVariableName);
  SetUnsupported(rt.SetVariable);
  SetUnsupported(rt.GetNextHighMonotonicCount);
  rt.ResetSystem = ResetSystemService;
  SetUnsupported(rt.UpdateCapsule);
  SetUnsupported(rt.QueryCapsuleCapabilities);
  SetUnsupported(rt.QueryVariableInfo);

  // The HOB list is just its end marker, so a walk over it stops at once and finds no HOB.
  hobList_.HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  hobList_.HobLength = sizeof(EFI_HOB_GENERIC_HEADER);
  // Code that looks for the HOB list searches the configuration table for this GUID, so the empty
  // list is still found.
  configurationTable_[0].VendorGuid = gEfiHobListGuid;
  configurationTable_[0].VendorTable = &hobList_;

  // Static because the system table keeps the pointer after this function returns.
  static const char16_t kVendor[] = u"Host simulation";
  EFI_SYSTEM_TABLE& st = systemTable_;
  st.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  st.Hdr.Revision = EFI_BOOT_SERVICES_REVISION;
  st.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  st.FirmwareVendor = const_cast<CHAR16*>(AsChar16(kVendor));
  st.FirmwareRevision = 1;
  st.RuntimeServices = &runtimeServices_;
  st.BootServices = &bootServices_;
  // Must equal the number of configuration table entries filled in above, since readers use it as
  // their loop bound.
  st.NumberOfTableEntries = 1;
  st.ConfigurationTable = configurationTable_;
}

}  // namespace host
