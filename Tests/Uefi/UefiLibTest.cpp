/** @file
  The named-event signal's install/uninstall sequence, the HOB list lookup in
  the configuration table, and the image entry glue's order of lists.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeBootServices.h"

#include <Uefi.h>
#include <Guid/HobList.h>
#include <Library/HobLib.h>
#include <Library/UefiDriverEntryPoint.h>
#include <Library/UefiLib.h>

namespace {

EFI_GUID  mNamedEvent = {
  0x6D1BA782, 0xF557, 0x49E4, { 0xAC, 0xA8, 0xFA, 0xD5, 0x42, 0x58, 0x91, 0xE9 }
};

using UefiLibNamedEvent = uefitest::FakeBootServicesTest;

TEST_F (UefiLibNamedEvent, InstallsANullInterfaceOnANewHandleThenRemovesIt) {
  struct {
    EFI_STATUS  Install;
    EFI_STATUS  Uninstall;
    EFI_STATUS  Result;
    size_t      Calls;
  } Cases[] = {
    { EFI_SUCCESS,          EFI_SUCCESS,      EFI_SUCCESS,          2 },
    { EFI_OUT_OF_RESOURCES, EFI_SUCCESS,      EFI_OUT_OF_RESOURCES, 1 },
    { EFI_INVALID_PARAMETER, EFI_SUCCESS,     EFI_INVALID_PARAMETER, 1 },
    { EFI_SUCCESS,          EFI_NOT_FOUND,    EFI_NOT_FOUND,        2 },
    { EFI_SUCCESS,          EFI_ACCESS_DENIED, EFI_ACCESS_DENIED,   2 },
  };

  for (const auto &Case : Cases) {
    State                 = {};
    State.InstallStatus   = Case.Install;
    State.UninstallStatus = Case.Uninstall;

    EXPECT_EQ (Case.Result, EfiNamedEventSignal (&mNamedEvent));
    ASSERT_EQ (Case.Calls, State.ProtocolCalls.size ());

    const uefitest::ProtocolCall  &Install = State.ProtocolCalls[0];
    EXPECT_EQ ("Install", Install.Service);
    EXPECT_EQ (nullptr, Install.HandleIn) << "the event needs a new handle";
    EXPECT_EQ (&mNamedEvent, Install.Protocol);
    EXPECT_EQ ((int)EFI_NATIVE_INTERFACE, Install.InterfaceType);
    EXPECT_EQ (nullptr, Install.Interface);
    if (Case.Calls == 2) {
      const uefitest::ProtocolCall  &Uninstall = State.ProtocolCalls[1];
      EXPECT_EQ ("Uninstall", Uninstall.Service);
      EXPECT_EQ (&State.HandleToken, Uninstall.HandleIn) << "the handle the install made";
      EXPECT_EQ (&mNamedEvent, Uninstall.Protocol);
      EXPECT_EQ (nullptr, Uninstall.Interface);
    }

    EXPECT_EQ (0, State.AllocateCalls);
  }
}

TEST (UefiHobLib, FindsTheHobListInTheConfigurationTable) {
  EFI_HOB_GENERIC_HEADER  HobList      = { EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0 };
  EFI_HOB_GENERIC_HEADER  OtherHobList = { EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER), 0 };
  int                     OtherTable   = 0;
  EFI_GUID                OtherGuid    = gEfiHobListGuid;

  OtherGuid.Data4[7] ^= 0xFF;

  std::vector<EFI_CONFIGURATION_TABLE>  Found  = { { OtherGuid, &OtherTable }, { gEfiHobListGuid, &HobList } };
  std::vector<EFI_CONFIGURATION_TABLE>  Second = { { gEfiHobListGuid, &OtherHobList } };
  std::vector<EFI_CONFIGURATION_TABLE>  Absent = { { OtherGuid, &OtherTable } };

  struct {
    std::vector<EFI_CONFIGURATION_TABLE>  *Table;
    EFI_STATUS                            Status;
    VOID                                  *HobListAfter;
  } Cases[] = {
    { &Found,  EFI_SUCCESS,   &HobList      },
    { &Absent, EFI_NOT_FOUND, &HobList      },
    { nullptr, EFI_NOT_FOUND, &HobList      },
    { &Second, EFI_SUCCESS,   &OtherHobList },
  };

  for (const auto &Case : Cases) {
    EFI_SYSTEM_TABLE  SystemTable = {};
    if (Case.Table != nullptr) {
      SystemTable.NumberOfTableEntries = Case.Table->size ();
      SystemTable.ConfigurationTable   = Case.Table->data ();
    }

    EXPECT_EQ (Case.Status, HobLibConstructor (nullptr, &SystemTable));
    EXPECT_EQ (Case.HobListAfter, GetHobList ());
  }
}

}  // namespace

//
// The entry glue calls the module's three lists; this test binary is the
// module, so it supplies them and records the order.
//
std::vector<std::string>  gEntryCalls;
EFI_STATUS                gEntryStatus = EFI_SUCCESS;

VOID
ProcessLibraryConstructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  gEntryCalls.push_back ("constructors");
}

EFI_STATUS
ProcessModuleEntryPointList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  gEntryCalls.push_back ("entry");
  return gEntryStatus;
}

VOID
ProcessLibraryDestructorList (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  gEntryCalls.push_back ("destructors");
}

namespace {

TEST (UefiDriverEntryPoint, DestructorsRunOnlyWhenTheEntryPointFails) {
  struct {
    EFI_STATUS                Status;
    std::vector<std::string>  Calls;
  } Cases[] = {
    { EFI_SUCCESS,              { "constructors", "entry" }                },
    { EFI_WARN_STALE_DATA,      { "constructors", "entry" }                },
    { EFI_OUT_OF_RESOURCES,     { "constructors", "entry", "destructors" } },
    { EFI_DEVICE_ERROR,         { "constructors", "entry", "destructors" } },
  };

  for (const auto &Case : Cases) {
    gEntryCalls.clear ();
    gEntryStatus = Case.Status;
    EXPECT_EQ (Case.Status, _ModuleEntryPoint (nullptr, nullptr));
    EXPECT_EQ (Case.Calls, gEntryCalls) << std::hex << Case.Status;
  }
}

}  // namespace
