/** @file
  UefiLib's named-event signal: the install and removal it is made of.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeBootServices.h"
#include "HostPlatform.h"

namespace {

EFI_GUID  mNamedEvent = {
  0x6D1BA782, 0xF557, 0x49E4, { 0xAC, 0xA8, 0xFA, 0xD5, 0x42, 0x58, 0x91, 0xE9 }
};

using UefiLibNamedEvent = uefitest::FakeBootServicesTest;

//
// A failed installation is asserted, and the removal is still made, from the
// handle that the installation left NULL: the signal's status is the
// removal's, so a platform that refuses the NULL handle makes it an error.
//
TEST_F (UefiLibNamedEvent, InstallsANullInterfaceOnANewHandleThenRemovesIt) {
  struct {
    EFI_STATUS  Install;
    EFI_STATUS  Uninstall;
    EFI_STATUS  Result;
    size_t      Asserts;
  } Cases[] = {
    { EFI_SUCCESS,           EFI_SUCCESS,           EFI_SUCCESS,           0 },
    { EFI_OUT_OF_RESOURCES,  EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER, 2 },
    { EFI_INVALID_PARAMETER, EFI_SUCCESS,           EFI_SUCCESS,           1 },
    { EFI_SUCCESS,           EFI_NOT_FOUND,         EFI_NOT_FOUND,         1 },
    { EFI_SUCCESS,           EFI_ACCESS_DENIED,     EFI_ACCESS_DENIED,     1 },
  };

  for (const auto &Case : Cases) {
    State                 = {};
    State.InstallStatus   = Case.Install;
    State.UninstallStatus = Case.Uninstall;

    host::HostPlatform  Asserts (host::Scenario{});
    host::HostPlatform  *Previous = Asserts.Activate ();
    EXPECT_EQ (Case.Result, EfiNamedEventSignal (&mNamedEvent));
    host::HostPlatform::Restore (Previous);
    EXPECT_EQ (Case.Asserts, Asserts.GetTrace ().asserts.size ());
    ASSERT_EQ (2u, State.ProtocolCalls.size ());

    const uefitest::ProtocolCall  &Install = State.ProtocolCalls[0];
    EXPECT_EQ ("Install", Install.Service);
    EXPECT_EQ (nullptr, Install.HandleIn) << "the event needs a new handle";
    EXPECT_EQ (&mNamedEvent, Install.Protocol);
    EXPECT_EQ ((int)EFI_NATIVE_INTERFACE, Install.InterfaceType);
    EXPECT_EQ (nullptr, Install.Interface);

    const uefitest::ProtocolCall  &Uninstall = State.ProtocolCalls[1];
    EXPECT_EQ ("Uninstall", Uninstall.Service);
    EXPECT_EQ (EFI_ERROR (Case.Install) ? nullptr : &State.HandleToken, Uninstall.HandleIn);
    EXPECT_EQ (&mNamedEvent, Uninstall.Protocol);
    EXPECT_EQ (nullptr, Uninstall.Interface);

    EXPECT_EQ (0, State.AllocateCalls);
  }
}

}  // namespace
