/** @file
  DevicePathLib: walking, sizing, copying and printing device paths.

  Device paths come from platform tables, so every helper here treats a
  malformed path (a node shorter than its header, or no end node within
  MAX_DEVICE_PATH_SIZE bytes) as invalid: its size is 0 and it equals nothing.
**/
#ifndef DEVICE_PATH_LIB_H_
#define DEVICE_PATH_LIB_H_

#include <Uefi.h>
#include <Protocol/DevicePath.h>

//
// Bound on the size of a device path this project accepts, end node included.
//
#define MAX_DEVICE_PATH_SIZE  0x10000

UINT8
DevicePathType (
  IN CONST VOID  *Node
  );

UINT8
DevicePathSubType (
  IN CONST VOID  *Node
  );

UINTN
DevicePathNodeLength (
  IN CONST VOID  *Node
  );

EFI_DEVICE_PATH_PROTOCOL *
NextDevicePathNode (
  IN CONST VOID  *Node
  );

BOOLEAN
IsDevicePathEndType (
  IN CONST VOID  *Node
  );

BOOLEAN
IsDevicePathEnd (
  IN CONST VOID  *Node
  );

VOID
SetDevicePathNodeLength (
  IN OUT VOID  *Node,
  IN UINTN     Length
  );

VOID
SetDevicePathEndNode (
  OUT VOID  *Node
  );

/**
  TRUE when DevicePath is a well-formed path of at most MaxSize bytes
  (0: MAX_DEVICE_PATH_SIZE), end node included.
**/
BOOLEAN
IsDevicePathValid (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  IN UINTN                           MaxSize
  );

/**
  Size in bytes of DevicePath including its end node; 0 for NULL or an
  invalid path.
**/
UINTN
GetDevicePathSize (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  );

/**
  A pool copy of DevicePath (one allocation), or NULL for NULL, an invalid
  path or an exhausted pool.
**/
EFI_DEVICE_PATH_PROTOCOL *
DuplicateDevicePath (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  );

/**
  The UEFI text form of DevicePath, such as PciRoot(0x0)/Pci(0x1,0x0), in one
  pool allocation of CHAR16 that the caller frees; NULL for NULL, an invalid
  path or an exhausted pool.
**/
CHAR16 *
ConvertDevicePathToText (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  IN BOOLEAN                         DisplayOnly,
  IN BOOLEAN                         AllowShortcuts
  );

#endif
