/** @file
  MdePkg's device-path helpers as the driver uses them: validity and size,
  node walking, duplicates compared byte by byte, and the text form with its
  single pool allocation.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DevicePathBytes.h"
#include "FakeBootServices.h"

namespace {

using namespace test::path;
using Bytes = PathBytes;

struct SizeCase {
  const char  *Label;
  Bytes       Path;
  UINTN       Size;
};

//
// Well-formed paths only: MdePkg's helpers trust the path they are given, so
// the driver checks a path from the platform before any of them sees it.
//
std::vector<SizeCase>
SizeCases ()
{
  const UINT32  PciRoot = EISA_PNP_ID (0x0A03);

  return {
    { "end node only",     End (),                                                      4  },
    { "root bridge, port", Join ({ Acpi (PciRoot, 0), Pci (0x1C, 0), End () }),         22 },
    { "two instances",     Join ({ Pci (1, 0), EndInstance (), Pci (2, 0), End () }),   20 },
    { "long run of nodes", Filler (0x400, End ()),                                      0x404 },
  };
}

TEST (UefiDevicePathLib, SizeOfWellFormedPaths) {
  EXPECT_EQ (0u, GetDevicePathSize (nullptr));
  EXPECT_FALSE (IsDevicePathValid (nullptr, 0));
  for (const SizeCase &Case : SizeCases ()) {
    EXPECT_EQ (Case.Size, GetDevicePathSize (AsPath (Case.Path))) << Case.Label;
    EXPECT_TRUE (IsDevicePathValid (AsPath (Case.Path), 0)) << Case.Label;
  }
}

TEST (UefiDevicePathLib, ValidityHonoursAnExplicitBound) {
  const Bytes  Short = Join ({ Pci (1, 0), End () });                        // 10 bytes
  const Bytes  Long  = Join ({ Pci (1, 0), Node (0x7F, 0xFF, { 0, 0 }) });     // 12 bytes, a 6-byte end node

  struct {
    const Bytes  *Path;
    UINTN        MaxSize;
    BOOLEAN      Valid;
  } Cases[] = {
    { &Short, 10, TRUE  },
    { &Short, 11, TRUE  },
    { &Short, 9,  FALSE },   // the end node's header straddles the bound
    { &Short, 6,  FALSE },   // no end node inside the bound
    { &Short, 3,  FALSE },
    { &Long,  12, FALSE },   // an end node is 4 bytes, or the path is invalid
    { &Long,  0,  FALSE },
  };

  for (const auto &Case : Cases) {
    EXPECT_EQ (Case.Valid, IsDevicePathValid (AsPath (*Case.Path), Case.MaxSize)) << Case.Path->size () << " bytes, MaxSize " << Case.MaxSize;
  }
}

TEST (UefiDevicePathLib, NodeAccessorsAndWalk) {
  Bytes  Path = Join ({ Pci (0x1C, 0x4), Node (1, 5, { 0xAA, 0xBB }), End () });

  const EFI_DEVICE_PATH_PROTOCOL  *First = AsPath (Path);
  EXPECT_EQ (HARDWARE_DEVICE_PATH, DevicePathType (First));
  EXPECT_EQ (HW_PCI_DP, DevicePathSubType (First));
  EXPECT_EQ (6u, DevicePathNodeLength (First));

  const EFI_DEVICE_PATH_PROTOCOL  *Second = NextDevicePathNode (First);
  EXPECT_EQ (reinterpret_cast<const UINT8 *>(First) + 6, reinterpret_cast<const UINT8 *>(Second));
  EXPECT_FALSE (IsDevicePathEnd (Second));
  EXPECT_TRUE (IsDevicePathEnd (NextDevicePathNode (Second)));

  int  Steps = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Cursor = First; !IsDevicePathEnd (Cursor); Cursor = NextDevicePathNode (Cursor)) {
    ASSERT_LT (++Steps, 3);
  }

  EXPECT_EQ (2, Steps);
}

TEST (UefiDevicePathLib, EndNodeWrittenOverANodeCutsThePath) {
  Bytes  Path = Join ({ Acpi (EISA_PNP_ID (0x0A08), 1), Pci (3, 0), Pci (0, 0), End () });

  auto  *Writable = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path.data ());
  SetDevicePathEndNode (NextDevicePathNode (NextDevicePathNode (Writable)));
  EXPECT_EQ (22u, GetDevicePathSize (Writable));
  EXPECT_TRUE (IsDevicePathEnd (reinterpret_cast<UINT8 *>(Writable) + 18));

  SetDevicePathNodeLength (Writable, 0x1234);
  EXPECT_EQ (0x34, Path[2]);
  EXPECT_EQ (0x12, Path[3]);
  EXPECT_EQ (0x1234u, DevicePathNodeLength (Writable));
}

using UefiDevicePathPool = uefitest::FakeBootServicesTest;

TEST_F (UefiDevicePathPool, DuplicateIsOneAllocationWithTheSameBytes) {
  for (const SizeCase &Case : SizeCases ()) {
    State = {};
    EFI_DEVICE_PATH_PROTOCOL  *Copy = DuplicateDevicePath (AsPath (Case.Path));
    if (Case.Size == 0) {
      EXPECT_EQ (nullptr, Copy) << Case.Label;
      EXPECT_EQ (0, State.AllocateCalls) << Case.Label;
      continue;
    }

    ASSERT_NE (nullptr, Copy) << Case.Label;
    EXPECT_NE (AsPath (Case.Path), Copy);
    EXPECT_EQ (1, State.AllocateCalls) << Case.Label;
    EXPECT_EQ (Case.Size, State.PoolSizes.at (0)) << Case.Label;
    EXPECT_EQ (Case.Size, GetDevicePathSize (Copy)) << Case.Label;
    EXPECT_EQ (0, CompareMem (Copy, Case.Path.data (), Case.Size)) << Case.Label;
    FreePool (Copy);
  }

  EXPECT_EQ (nullptr, DuplicateDevicePath (nullptr));
}

TEST_F (UefiDevicePathPool, DuplicateGivesNullWhenThePoolIsExhausted) {
  const Bytes  Path = Join ({ Pci (1, 0), End () });

  State.FailAllocation = 1;
  EXPECT_EQ (nullptr, DuplicateDevicePath (AsPath (Path)));
  EXPECT_EQ (1, State.AllocateCalls);
}

struct TextCase {
  const char      *Label;
  Bytes           Path;
  const char16_t  *Text;
};

TEST_F (UefiDevicePathPool, TextFormOfEachNodeKind) {
  const TextCase  Cases[] = {
    { "PCI root bridge and port",  Join ({ Acpi (EISA_PNP_ID (0x0A03), 0), Pci (0x1C, 0), End () }),       u"PciRoot(0x0)/Pci(0x1C,0x0)"               },
    { "PCIe root, hex UID",        Join ({ Acpi (EISA_PNP_ID (0x0A08), 0x1A), Pci (3, 2), End () }),       u"PcieRoot(0x1A)/Pci(0x3,0x2)"              },
    { "deep PCI chain",            Join ({ Acpi (EISA_PNP_ID (0x0A03), 1), Pci (1, 0), Pci (0, 0), Pci (0x1F, 7), End () }),
      u"PciRoot(0x1)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x1F,0x7)" },
    { "other PNP device",          Join ({ Acpi (EISA_PNP_ID (0x0C0A), 0), End () }),                      u"Acpi(PNP0C0A,0x0)"                        },
    { "HID that is no PNP ID",     Join ({ Acpi (0x00168E09, 0x2), End () }),                               u"Acpi(0x00168E09,0x2)"                     },
    { "unknown node with data",    Join ({ Pci (1, 0), Node (3, 0x7E, { 0xAB, 0x01 }), End () }),           u"Pci(0x1,0x0)/Msg(126,AB01)"               },
    { "unknown node without data", Join ({ Node (4, 0x7F, {}), End () }),                                   u"MediaPath(127)"                           },
    { "NVMe namespace",            Join ({ Pci (1, 0), Node (3, 0x17, { 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 }), End () }),
      u"Pci(0x1,0x0)/NVMe(0x1,08-07-06-05-04-03-02-01)" },
    { "two instances",             Join ({ Pci (1, 0), EndInstance (), Pci (2, 0), End () }),               u"Pci(0x1,0x0),/Pci(0x2,0x0)"               },
    { "end node only",             End (),                                                                  u""                                         },
  };

  //
  // The text grows in pool as it is written; what is handed out is the
  // caller's, and once it is freed nothing else is left (TearDown checks).
  //
  for (const TextCase &Case : Cases) {
    State      = {};
    CHAR16  *Text = ConvertDevicePathToText (AsPath (Case.Path), FALSE, FALSE);
    ASSERT_NE (nullptr, Text) << Case.Label;
    std::u16string  Actual = host::Utf16 (Text);
    EXPECT_TRUE (std::u16string (Case.Text) == Actual) << Case.Label << ": " << std::string (Actual.begin (), Actual.end ());
    EXPECT_EQ (1u, State.Live.size ()) << Case.Label;
    FreePool (Text);
  }

  EXPECT_EQ (nullptr, ConvertDevicePathToText (nullptr, FALSE, FALSE));
}

//
// The text form does not survive an exhausted pool: the node copy it prints
// from is used unchecked. The driver can only avoid asking for text, which it
// does whenever DEBUG_INFO lines are not printed.
//
TEST_F (UefiDevicePathPool, TextDoesNotSurviveAnExhaustedPool) {
  const Bytes  Path = Join ({ Acpi (EISA_PNP_ID (0x0A03), 0), Pci (1, 0), End () });

  State.FailAllocation = 1;
  EXPECT_DEATH (ConvertDevicePathToText (AsPath (Path), FALSE, FALSE), "");
}

}  // namespace
