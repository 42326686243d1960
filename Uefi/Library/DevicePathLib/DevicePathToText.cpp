/** @file
  DevicePathLib: the UEFI text form of a device path, for debug lines.

  The text is built twice over the same path: once to count its characters,
  once into the single pool buffer of that size.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>

//
// EISA PNP identifiers of PCI and PCI Express host bridges.
//
#define PNP_ID_PCI_ROOT   0x0A03
#define PNP_ID_PCIE_ROOT  0x0A08

//
// Room for the longest fixed piece: "Acpi(0x00000000,0x00000000)".
//
#define TEXT_PIECE_SIZE  32

typedef struct {
  CHAR16    *Buffer;          // NULL while counting
  UINTN     Count;            // characters so far
} DEVICE_PATH_TEXT;

STATIC
VOID
AppendAscii (
  IN OUT DEVICE_PATH_TEXT  *Text,
  IN     CONST CHAR8       *Ascii
  )
{
  for ( ; *Ascii != '\0'; Ascii++) {
    if (Text->Buffer != NULL) {
      Text->Buffer[Text->Count] = (CHAR16)(UINT8)*Ascii;
    }

    Text->Count++;
  }
}

STATIC
VOID
AppendFormatted (
  IN OUT DEVICE_PATH_TEXT  *Text,
  IN     CONST CHAR8       *Format,
  ...
  )
{
  CHAR8    Piece[TEXT_PIECE_SIZE];
  VA_LIST  Marker;

  VA_START (Marker, Format);
  AsciiVSPrint (Piece, sizeof (Piece), Format, Marker);
  VA_END (Marker);

  AppendAscii (Text, Piece);
}

/**
  ACPI HID node: host bridges by their short names, other PNP devices as
  Acpi(PNPxxxx,UID), any other HID as its 32-bit value.
**/
STATIC
VOID
AppendAcpiNode (
  IN OUT DEVICE_PATH_TEXT            *Text,
  IN     CONST ACPI_HID_DEVICE_PATH  *Acpi
  )
{
  UINT32  Hid;
  UINT32  Uid;

  Hid = Acpi->HID;
  Uid = Acpi->UID;
  if ((Hid & 0xFFFF) != PNP_EISA_ID_CONST) {
    AppendFormatted (Text, "Acpi(0x%08x,0x%x)", Hid, Uid);
  } else if (EISA_ID_TO_NUM (Hid) == PNP_ID_PCI_ROOT) {
    AppendFormatted (Text, "PciRoot(0x%x)", Uid);
  } else if (EISA_ID_TO_NUM (Hid) == PNP_ID_PCIE_ROOT) {
    AppendFormatted (Text, "PcieRoot(0x%x)", Uid);
  } else {
    AppendFormatted (Text, "Acpi(PNP%04x,0x%x)", EISA_ID_TO_NUM (Hid), Uid);
  }
}

/**
  Any node without a short form: Path(type,subtype,data) with the data bytes
  in hex, the data part left out when the node has none.
**/
STATIC
VOID
AppendGenericNode (
  IN OUT DEVICE_PATH_TEXT                *Text,
  IN     CONST EFI_DEVICE_PATH_PROTOCOL  *Node
  )
{
  CONST UINT8  *Data;
  UINTN        DataLength;
  UINTN        Index;

  AppendFormatted (Text, "Path(%d,%d", DevicePathType (Node), DevicePathSubType (Node));
  Data       = (CONST UINT8 *)(Node + 1);
  DataLength = DevicePathNodeLength (Node) - sizeof (EFI_DEVICE_PATH_PROTOCOL);
  if (DataLength > 0) {
    AppendAscii (Text, ",");
  }

  for (Index = 0; Index < DataLength; Index++) {
    AppendFormatted (Text, "%02x", Data[Index]);
  }

  AppendAscii (Text, ")");
}

STATIC
VOID
AppendNode (
  IN OUT DEVICE_PATH_TEXT                *Text,
  IN     CONST EFI_DEVICE_PATH_PROTOCOL  *Node
  )
{
  CONST PCI_DEVICE_PATH  *Pci;
  UINTN                  Length;

  Length = DevicePathNodeLength (Node);
  if ((DevicePathType (Node) == ACPI_DEVICE_PATH) && (DevicePathSubType (Node) == ACPI_DP) &&
      (Length == sizeof (ACPI_HID_DEVICE_PATH)))
  {
    AppendAcpiNode (Text, (CONST ACPI_HID_DEVICE_PATH *)Node);
  } else if ((DevicePathType (Node) == HARDWARE_DEVICE_PATH) && (DevicePathSubType (Node) == HW_PCI_DP) &&
             (Length == sizeof (PCI_DEVICE_PATH)))
  {
    Pci = (CONST PCI_DEVICE_PATH *)Node;
    AppendFormatted (Text, "Pci(0x%x,0x%x)", Pci->Device, Pci->Function);
  } else {
    AppendGenericNode (Text, Node);
  }
}

/**
  Nodes joined by "/"; an end-of-instance node separates instances with ",".
  DevicePath must be valid, which bounds the walk.
**/
STATIC
VOID
AppendPath (
  IN OUT DEVICE_PATH_TEXT                *Text,
  IN     CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  CONST EFI_DEVICE_PATH_PROTOCOL  *Node;
  BOOLEAN                         StartOfInstance;

  StartOfInstance = TRUE;
  for (Node = DevicePath; !IsDevicePathEnd (Node); Node = NextDevicePathNode (Node)) {
    if (IsDevicePathEndType (Node)) {
      AppendAscii (Text, ",");
      StartOfInstance = TRUE;
      continue;
    }

    if (!StartOfInstance) {
      AppendAscii (Text, "/");
    }

    AppendNode (Text, Node);
    StartOfInstance = FALSE;
  }
}

/**
  The UEFI text form of DevicePath, such as PciRoot(0x0)/Pci(0x1C,0x0).
  Host bridges, PCI nodes and ACPI HID nodes print in their short forms, every
  other node as Path(type,subtype,data); DisplayOnly and AllowShortcuts change
  nothing, the short forms being the only ones made.

  @param[in] DevicePath      The path.
  @param[in] DisplayOnly     Unused.
  @param[in] AllowShortcuts  Unused.

  @return The text in one pool allocation of CHAR16 that the caller frees;
          NULL for NULL, an invalid path or an exhausted pool.
**/
CHAR16 *
ConvertDevicePathToText (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  IN BOOLEAN                         DisplayOnly,
  IN BOOLEAN                         AllowShortcuts
  )
{
  DEVICE_PATH_TEXT  Text;

  if (!IsDevicePathValid (DevicePath, 0)) {
    return NULL;
  }

  Text.Buffer = NULL;
  Text.Count  = 0;
  AppendPath (&Text, DevicePath);

  Text.Buffer = (CHAR16 *)AllocatePool ((Text.Count + 1) * sizeof (CHAR16));
  if (Text.Buffer == NULL) {
    return NULL;
  }

  Text.Count = 0;
  AppendPath (&Text, DevicePath);
  Text.Buffer[Text.Count] = u'\0';
  return Text.Buffer;
}
