/** @file
  Device-path lookups of PCI I/O handles: the exact match of a platform-given
  path to a PCI function, and the root port above a PCI function.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include "OskanSetBayAndSlotDxe.h"

/**
  Whether two device paths are byte for byte the same, end node included.

  @param[in] A  A device path.
  @param[in] B  Another device path.

  @retval TRUE   Both are well formed, of the same size and equal over that
                 size.
  @retval FALSE  Otherwise; a NULL or malformed path equals nothing.
**/
BOOLEAN
IsDevicePathEqual (
  IN EFI_DEVICE_PATH_PROTOCOL  *A,
  IN EFI_DEVICE_PATH_PROTOCOL  *B
  )
{
  UINTN  SizeA;
  UINTN  SizeB;

  SizeA = GetPlatformDevicePathSize (A);
  SizeB = GetPlatformDevicePathSize (B);
  if ((SizeA == 0) || (SizeA != SizeB)) {
    return FALSE;
  }

  return (BOOLEAN)(CompareMem (A, B, SizeA) == 0);
}

/**
  Finds the PCI I/O handle whose device path is exactly DevicePath. A path
  that names a device further up or further down does not match.

  @param[in]  DevicePath  The path sought.
  @param[out] Handle      The first matching handle in handle-buffer order.

  @retval EFI_SUCCESS            *Handle is set.
  @retval EFI_INVALID_PARAMETER  DevicePath or Handle is NULL.
  @retval EFI_NOT_FOUND          No PCI I/O handles, or none has that path.
**/
EFI_STATUS
FindPciIoHandleByDevicePath (
  IN  EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  OUT EFI_HANDLE                *Handle
  )
{
  EFI_STATUS                Status;
  UINTN                     HandleCount;
  EFI_HANDLE                *Handles;
  UINTN                     Index;
  EFI_DEVICE_PATH_PROTOCOL  *HandlePath;
  BOOLEAN                   Found;

  if ((DevicePath == NULL) || (Handle == NULL)) {
    return EFI_INVALID_PARAMETER;
  }

  HandleCount = 0;
  Handles     = NULL;
  Status      = gBS->LocateHandleBuffer (ByProtocol, &gEfiPciIoProtocolGuid, NULL, &HandleCount, &Handles);
  if (EFI_ERROR (Status)) {
    return EFI_NOT_FOUND;
  }

  Found = FALSE;
  for (Index = 0; Index < HandleCount; Index++) {
    HandlePath = NULL;
    Status     = gBS->HandleProtocol (Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&HandlePath);
    if (EFI_ERROR (Status) || (HandlePath == NULL)) {
      continue;
    }

    if (IsDevicePathEqual (DevicePath, HandlePath)) {
      *Handle = Handles[Index];
      Found   = TRUE;
      break;
    }
  }

  if (Handles != NULL) {
    gBS->FreePool (Handles);
  }

  return Found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

/**
  The PCI I/O interface of the function whose device path is exactly
  DevicePath.

  @param[in] DevicePath  The function's full device path.

  @return The interface, or NULL when DevicePath is NULL or no PCI I/O
          handle carries exactly that path.
**/
EFI_PCI_IO_PROTOCOL *
GetPciIoFromDevicePath (
  IN EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  EFI_STATUS           Status;
  EFI_HANDLE           Handle;
  EFI_PCI_IO_PROTOCOL  *PciIo;

  if (DevicePath == NULL) {
    return NULL;
  }

  Handle = NULL;
  Status = FindPciIoHandleByDevicePath (DevicePath, &Handle);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  PciIo  = NULL;
  Status = gBS->HandleProtocol (Handle, &gEfiPciIoProtocolGuid, (VOID **)&PciIo);
  if (EFI_ERROR (Status)) {
    return NULL;
  }

  return PciIo;
}

/**
  The handle of the root port above a PCI function: the function named by the
  host-bridge part of its device path and the first PCI node after it. For a
  root port this is its own handle.

  Works on a private copy of the path, cut after the first PCI node, so the
  path that the handle carries is never changed.

  @param[in] PciHandle  A handle with a device path.

  @return The root port's handle, or NULL when the device has no well-formed
          device path, its path has no PCI node, the copy cannot be made, or
          no PCI I/O handle matches the cut path (logged).
**/
EFI_HANDLE
GetRootPortHandle (
  IN EFI_HANDLE  PciHandle
  )
{
  EFI_STATUS                Status;
  EFI_DEVICE_PATH_PROTOCOL  *DevicePath;
  EFI_DEVICE_PATH_PROTOCOL  *Copy;
  EFI_DEVICE_PATH_PROTOCOL  *Node;
  EFI_DEVICE_PATH_PROTOCOL  *Cursor;
  EFI_HANDLE                RootPortHandle;

  DevicePath = NULL;
  Status     = gBS->HandleProtocol (PciHandle, &gEfiDevicePathProtocolGuid, (VOID **)&DevicePath);
  if (EFI_ERROR (Status) || (GetPlatformDevicePathSize (DevicePath) == 0)) {
    return NULL;
  }

  Copy = DuplicateDevicePath (DevicePath);
  if (Copy == NULL) {
    return NULL;
  }

  //
  // The copy is well formed, so this walk reaches its end node.
  //
  for (Node = Copy; !IsDevicePathEnd (Node); Node = NextDevicePathNode (Node)) {
    if ((DevicePathType (Node) == HARDWARE_DEVICE_PATH) && (DevicePathSubType (Node) == HW_PCI_DP)) {
      break;
    }
  }

  if (IsDevicePathEnd (Node)) {
    FreePool (Copy);
    return NULL;
  }

  SetDevicePathEndNode (NextDevicePathNode (Node));

  Cursor         = Copy;
  RootPortHandle = NULL;
  Status         = gBS->LocateDevicePath (&gEfiPciIoProtocolGuid, &Cursor, &RootPortHandle);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "Fail to call LocateDevicePath, return error status %r \n", Status));
    RootPortHandle = NULL;
  }

  FreePool (Copy);
  return RootPortHandle;
}
