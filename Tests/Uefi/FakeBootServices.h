/** @file
  A boot-services table for UEFI-layer tests that need no simulated platform:
  pool from malloc/free with every call counted and the n-th allocation able
  to fail, and protocol install/uninstall calls recorded in order.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef TESTS_UEFI_FAKE_BOOT_SERVICES_H_
#define TESTS_UEFI_FAKE_BOOT_SERVICES_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HostUefi.h"

namespace uefitest {

struct ProtocolCall {
  std::string     Service;          // "Install" or "Uninstall"
  EFI_HANDLE      HandleIn;         // *Handle on entry (Install) or Handle (Uninstall)
  EFI_GUID        *Protocol;
  int             InterfaceType;    // Install only
  VOID            *Interface;
};

struct FakeServicesState {
  int                          AllocateCalls = 0;
  int                          FreeCalls     = 0;
  int                          FailAllocation = 0;   // 1-based call number that fails; 0: none
  std::vector<EFI_MEMORY_TYPE> PoolTypes;
  std::vector<UINTN>           PoolSizes;
  std::map<VOID *, UINTN>      Live;
  std::vector<ProtocolCall>    ProtocolCalls;
  EFI_STATUS                   InstallStatus   = EFI_SUCCESS;
  EFI_STATUS                   UninstallStatus = EFI_SUCCESS;
  int                          HandleToken     = 0;   // what Install hands out as a handle
};

inline FakeServicesState  *gFakeState = nullptr;

inline EFI_STATUS EFIAPI
FakeAllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer)
{
  gFakeState->AllocateCalls++;
  gFakeState->PoolTypes.push_back (PoolType);
  gFakeState->PoolSizes.push_back (Size);
  if (gFakeState->AllocateCalls == gFakeState->FailAllocation) {
    return EFI_OUT_OF_RESOURCES;
  }

  //
  // Fresh pool is not zero: AllocateZeroPool must clear it itself.
  //
  *Buffer = std::malloc (Size + 1);
  std::memset (*Buffer, 0xCC, Size + 1);
  gFakeState->Live[*Buffer] = Size;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI
FakeFreePool (VOID *Buffer)
{
  gFakeState->FreeCalls++;
  if (gFakeState->Live.erase (Buffer) != 1) {
    ADD_FAILURE () << "FreePool of a buffer that is not live: " << Buffer;
    return EFI_INVALID_PARAMETER;
  }

  std::free (Buffer);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI
FakeInstallProtocolInterface (EFI_HANDLE *Handle, EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, VOID *Interface)
{
  gFakeState->ProtocolCalls.push_back ({ "Install", *Handle, Protocol, (int)InterfaceType, Interface });
  if (!EFI_ERROR (gFakeState->InstallStatus)) {
    *Handle = &gFakeState->HandleToken;
  }

  return gFakeState->InstallStatus;
}

inline EFI_STATUS EFIAPI
FakeUninstallProtocolInterface (EFI_HANDLE Handle, EFI_GUID *Protocol, VOID *Interface)
{
  gFakeState->ProtocolCalls.push_back ({ "Uninstall", Handle, Protocol, -1, Interface });
  return gFakeState->UninstallStatus;
}

//
// Installs the fake table as gBS for the test and checks on the way out that
// every buffer went back to the pool.
//
class FakeBootServicesTest : public ::testing::Test {
protected:
  void
  SetUp () override
  {
    std::memset (&Services, 0, sizeof (Services));
    Services.Hdr.Signature                = EFI_BOOT_SERVICES_SIGNATURE;
    Services.AllocatePool                 = FakeAllocatePool;
    Services.FreePool                     = FakeFreePool;
    Services.InstallProtocolInterface     = FakeInstallProtocolInterface;
    Services.UninstallProtocolInterface   = FakeUninstallProtocolInterface;
    SavedBootServices                     = gBS;
    gBS                                   = &Services;
    gFakeState                            = &State;
  }

  void
  TearDown () override
  {
    EXPECT_TRUE (State.Live.empty ()) << State.Live.size () << " pool buffers leaked";
    for (auto &Entry : State.Live) {
      std::free (Entry.first);
    }

    gBS        = SavedBootServices;
    gFakeState = nullptr;
  }

  EFI_BOOT_SERVICES  Services;
  EFI_BOOT_SERVICES  *SavedBootServices = nullptr;
  FakeServicesState  State;
};

}  // namespace uefitest

#endif
