/** @file
  Device-path helpers on well-formed and malformed paths: validity and size,
  node walking, duplicates compared byte by byte, and the text form with its
  single pool allocation.
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeBootServices.h"

#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

using Bytes = std::vector<UINT8>;

Bytes
Node (UINT8 Type, UINT8 SubType, const Bytes &Data, UINTN Length)
{
  Bytes  Result = { Type, SubType, (UINT8)(Length & 0xFF), (UINT8)(Length >> 8) };

  Result.insert (Result.end (), Data.begin (), Data.end ());
  return Result;
}

Bytes
Node (UINT8 Type, UINT8 SubType, const Bytes &Data)
{
  return Node (Type, SubType, Data, 4 + Data.size ());
}

Bytes
Acpi (UINT32 Hid, UINT32 Uid)
{
  Bytes  Data;

  for (int Shift = 0; Shift < 32; Shift += 8) {
    Data.push_back ((UINT8)(Hid >> Shift));
  }

  for (int Shift = 0; Shift < 32; Shift += 8) {
    Data.push_back ((UINT8)(Uid >> Shift));
  }

  return Node (ACPI_DEVICE_PATH, ACPI_DP, Data);
}

Bytes
Pci (UINT8 Device, UINT8 Function)
{
  return Node (HARDWARE_DEVICE_PATH, HW_PCI_DP, { Function, Device });
}

Bytes
EndInstance ()
{
  return Node (END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {});
}

Bytes
End ()
{
  return Node (END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {});
}

Bytes
Join (std::initializer_list<Bytes> Parts)
{
  Bytes  Result;

  for (const Bytes &Part : Parts) {
    Result.insert (Result.end (), Part.begin (), Part.end ());
  }

  return Result;
}

const EFI_DEVICE_PATH_PROTOCOL *
AsPath (const Bytes &Path)
{
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data ());
}

//
// A run of 4-byte hardware nodes filling Size bytes, then Tail.
//
Bytes
Filler (UINTN Size, const Bytes &Tail)
{
  Bytes  Result;

  while (Result.size () < Size) {
    Bytes  Piece = Node (HARDWARE_DEVICE_PATH, 0x05, {});
    Result.insert (Result.end (), Piece.begin (), Piece.end ());
  }

  Result.insert (Result.end (), Tail.begin (), Tail.end ());
  return Result;
}

struct SizeCase {
  const char  *Label;
  Bytes       Path;
  UINTN       Size;          // 0: invalid
};

std::vector<SizeCase>
SizeCases ()
{
  const UINT32  PciRoot = EISA_PNP_ID (0x0A03);

  return {
    { "end node only",                   End (),                                                      4      },
    { "root bridge, port",               Join ({ Acpi (PciRoot, 0), Pci (0x1C, 0), End () }),         22     },
    { "two instances",                   Join ({ Pci (1, 0), EndInstance (), Pci (2, 0), End () }),   20     },
    { "end node with data counts whole", Join ({ Pci (1, 0), Node (0x7F, 0xFF, { 0, 0 }) }),          12     },
    { "zero-length first node",          Join ({ Node (1, 1, { 0, 0 }, 0), End () }),                 0      },
    { "zero-length inner node",          Join ({ Pci (1, 0), Node (1, 1, { 0, 0 }, 0), End () }),     0      },
    { "node shorter than its header",    Join ({ Node (1, 1, { 0, 0 }, 3), End () }),                 0      },
    { "end exactly at the bound",        Filler (MAX_DEVICE_PATH_SIZE - 4, End ()),                   MAX_DEVICE_PATH_SIZE },
    { "end node running past the bound", Filler (MAX_DEVICE_PATH_SIZE - 4, Node (0x7F, 0xFF, { 0, 0, 0, 0 })), 0 },
    { "end just past the bound",         Filler (MAX_DEVICE_PATH_SIZE, End ()),                       0      },
    { "no end node at all",              Filler (MAX_DEVICE_PATH_SIZE + 64, {}),                      0      },
  };
}

TEST (UefiDevicePathLib, SizeIsZeroForEveryMalformedPath) {
  EXPECT_EQ (0u, GetDevicePathSize (nullptr));
  EXPECT_FALSE (IsDevicePathValid (nullptr, 0));
  for (const SizeCase &Case : SizeCases ()) {
    EXPECT_EQ (Case.Size, GetDevicePathSize (AsPath (Case.Path))) << Case.Label;
    EXPECT_EQ (Case.Size != 0, (bool)IsDevicePathValid (AsPath (Case.Path), 0)) << Case.Label;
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
    { &Long,  12, TRUE  },
    { &Long,  10, FALSE },   // the end node's header fits, its length does not
  };

  for (const auto &Case : Cases) {
    EXPECT_EQ (Case.Valid, IsDevicePathValid (AsPath (*Case.Path), Case.MaxSize)) << Case.Path->size () << " bytes, MaxSize " << Case.MaxSize;
  }
}

TEST (UefiDevicePathLib, NodeAccessorsAndWalkStopOnMalformedNodes) {
  Bytes  Path = Join ({ Pci (0x1C, 0x4), Node (1, 1, { 0, 0 }, 0), End () });

  const EFI_DEVICE_PATH_PROTOCOL  *First = AsPath (Path);
  EXPECT_EQ (HARDWARE_DEVICE_PATH, DevicePathType (First));
  EXPECT_EQ (HW_PCI_DP, DevicePathSubType (First));
  EXPECT_EQ (6u, DevicePathNodeLength (First));

  const EFI_DEVICE_PATH_PROTOCOL  *Second = NextDevicePathNode (First);
  EXPECT_EQ (reinterpret_cast<const UINT8 *>(First) + 6, reinterpret_cast<const UINT8 *>(Second));
  EXPECT_FALSE (IsDevicePathEnd (Second));
  EXPECT_EQ (nullptr, NextDevicePathNode (Second)) << "a zero-length node must not lead back to itself";
  EXPECT_TRUE (IsDevicePathEnd (NextDevicePathNode (Second)));

  //
  // A walk written the usual way ends on the malformed node.
  //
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
  const char16_t  *Text;       // nullptr: no text, no allocation
};

TEST_F (UefiDevicePathPool, TextFormOfEachNodeKind) {
  const TextCase  Cases[] = {
    { "PCI root bridge and port",  Join ({ Acpi (EISA_PNP_ID (0x0A03), 0), Pci (0x1C, 0), End () }),       u"PciRoot(0x0)/Pci(0x1C,0x0)"               },
    { "PCIe root, hex UID",        Join ({ Acpi (EISA_PNP_ID (0x0A08), 0x1A), Pci (3, 2), End () }),       u"PcieRoot(0x1A)/Pci(0x3,0x2)"              },
    { "deep PCI chain",            Join ({ Acpi (EISA_PNP_ID (0x0A03), 1), Pci (1, 0), Pci (0, 0), Pci (0x1F, 7), End () }),
      u"PciRoot(0x1)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x1F,0x7)" },
    { "other PNP device",          Join ({ Acpi (EISA_PNP_ID (0x0C0A), 0), End () }),                      u"Acpi(PNP0C0A,0x0)"                        },
    { "HID that is no PNP ID",     Join ({ Acpi (0x00168E09, 0x2), End () }),                               u"Acpi(0x00168E09,0x2)"                     },
    { "ACPI node of odd length",   Join ({ Node (ACPI_DEVICE_PATH, ACPI_DP, { 0xD0, 0x41, 0x03, 0x0A }), End () }), u"Path(2,1,D041030A)"       },
    { "PCI node of odd length",    Join ({ Node (HARDWARE_DEVICE_PATH, HW_PCI_DP, { 0, 1, 2 }), End () }), u"Path(1,1,000102)"                         },
    { "other node with data",      Join ({ Pci (1, 0), Node (3, 0x17, { 0xAB, 0x01 }), End () }),           u"Pci(0x1,0x0)/Path(3,23,AB01)"             },
    { "other node without data",   Join ({ Node (4, 1, {}), End () }),                                      u"Path(4,1)"                                },
    { "two instances",             Join ({ Pci (1, 0), EndInstance (), Pci (2, 0), End () }),               u"Pci(0x1,0x0),Pci(0x2,0x0)"                },
    { "end node only",             End (),                                                                  u""                                         },
    { "zero-length node",          Join ({ Pci (1, 0), Node (1, 1, {}, 0), End () }),                       nullptr                                     },
    { "no end node",               Filler (MAX_DEVICE_PATH_SIZE + 8, {}),                                   nullptr                                     },
  };

  for (const TextCase &Case : Cases) {
    State      = {};
    CHAR16  *Text = ConvertDevicePathToText (AsPath (Case.Path), FALSE, FALSE);
    if (Case.Text == nullptr) {
      EXPECT_EQ (nullptr, Text) << Case.Label;
      EXPECT_EQ (0, State.AllocateCalls) << Case.Label;
      continue;
    }

    ASSERT_NE (nullptr, Text) << Case.Label;
    std::u16string  Expected (Case.Text);
    EXPECT_TRUE (Expected == std::u16string (Text)) << Case.Label;
    EXPECT_EQ (1, State.AllocateCalls) << Case.Label;
    EXPECT_EQ ((Expected.size () + 1) * sizeof (CHAR16), State.PoolSizes.at (0)) << Case.Label;
    FreePool (Text);
  }

  EXPECT_EQ (nullptr, ConvertDevicePathToText (nullptr, FALSE, FALSE));
}

TEST_F (UefiDevicePathPool, TextGivesNullWhenThePoolIsExhausted) {
  const Bytes  Path = Join ({ Acpi (EISA_PNP_ID (0x0A03), 0), Pci (1, 0), End () });

  State.FailAllocation = 1;
  EXPECT_EQ (nullptr, ConvertDevicePathToText (AsPath (Path), FALSE, FALSE));
  EXPECT_EQ (1, State.AllocateCalls);
}

}  // namespace
