/** @file
  DevicePathLib: validity, size and copy of whole device paths.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>

/**
  Tells whether DevicePath is well formed: every node at least as long as its
  header, and an end-of-entire-path node reached within MaxSize bytes, end node
  included. No byte beyond MaxSize is read.

  @param[in] DevicePath  The path.
  @param[in] MaxSize     The bound in bytes; 0 means MAX_DEVICE_PATH_SIZE.

  @retval TRUE   The path is valid.
  @retval FALSE  DevicePath is NULL, a node is shorter than its header, or the
                 path does not end within MaxSize bytes.
**/
BOOLEAN
IsDevicePathValid (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath,
  IN UINTN                           MaxSize
  )
{
  CONST UINT8  *Start;
  UINTN        Offset;
  UINTN        Length;

  if (DevicePath == NULL) {
    return FALSE;
  }

  if (MaxSize == 0) {
    MaxSize = MAX_DEVICE_PATH_SIZE;
  }

  Start  = (CONST UINT8 *)DevicePath;
  Offset = 0;
  while (MaxSize - Offset >= sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
    Length = DevicePathNodeLength (Start + Offset);
    if ((Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) || (Length > MaxSize - Offset)) {
      return FALSE;
    }

    if (IsDevicePathEnd (Start + Offset)) {
      return TRUE;
    }

    Offset += Length;
  }

  return FALSE;
}

/**
  The size of DevicePath in bytes, end node included.

  @param[in] DevicePath  The path.

  @return The size, or 0 for NULL or an invalid path.
**/
UINTN
GetDevicePathSize (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  CONST EFI_DEVICE_PATH_PROTOCOL  *Node;

  if (!IsDevicePathValid (DevicePath, 0)) {
    return 0;
  }

  for (Node = DevicePath; !IsDevicePathEnd (Node); Node = NextDevicePathNode (Node)) {
  }

  return (UINTN)((CONST UINT8 *)Node - (CONST UINT8 *)DevicePath) + DevicePathNodeLength (Node);
}

/**
  A pool copy of DevicePath, made with one allocation.

  @param[in] DevicePath  The path.

  @return The copy, which the caller frees; NULL for NULL, an invalid path or
          an exhausted pool.
**/
EFI_DEVICE_PATH_PROTOCOL *
DuplicateDevicePath (
  IN CONST EFI_DEVICE_PATH_PROTOCOL  *DevicePath
  )
{
  UINTN  Size;

  Size = GetDevicePathSize (DevicePath);
  if (Size == 0) {
    return NULL;
  }

  return (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool (Size, DevicePath);
}
