/** @file
  DevicePathLib: reading and writing single device-path nodes.

  A node shorter than its own 4-byte header cannot be stepped over, so
  NextDevicePathNode gives NULL for it and the end tests take NULL as the end:
  a walk over a malformed path stops instead of running in place.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>

/**
  The Type of a node.

  @param[in] Node  The node.

  @return Its Type byte, or 0 for NULL.
**/
UINT8
DevicePathType (
  IN CONST VOID  *Node
  )
{
  if (Node == NULL) {
    return 0;
  }

  return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->Type;
}

/**
  The SubType of a node.

  @param[in] Node  The node.

  @return Its SubType byte, or 0 for NULL.
**/
UINT8
DevicePathSubType (
  IN CONST VOID  *Node
  )
{
  if (Node == NULL) {
    return 0;
  }

  return ((CONST EFI_DEVICE_PATH_PROTOCOL *)Node)->SubType;
}

/**
  The length of a node in bytes, header included (little-endian in the node).

  @param[in] Node  The node.

  @return Its length, or 0 for NULL.
**/
UINTN
DevicePathNodeLength (
  IN CONST VOID  *Node
  )
{
  CONST EFI_DEVICE_PATH_PROTOCOL  *Header;

  if (Node == NULL) {
    return 0;
  }

  Header = (CONST EFI_DEVICE_PATH_PROTOCOL *)Node;
  return (UINTN)Header->Length[0] | ((UINTN)Header->Length[1] << 8);
}

/**
  The node that follows Node.

  @param[in] Node  The node.

  @return The next node, or NULL for NULL or a node shorter than its header.
**/
EFI_DEVICE_PATH_PROTOCOL *
NextDevicePathNode (
  IN CONST VOID  *Node
  )
{
  UINTN  Length;

  Length = DevicePathNodeLength (Node);
  if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
    return NULL;
  }

  return (EFI_DEVICE_PATH_PROTOCOL *)((CONST UINT8 *)Node + Length);
}

/**
  Tells whether Node ends a path instance or the entire path.

  @param[in] Node  The node.

  @retval TRUE   Node is of END_DEVICE_PATH_TYPE, or NULL.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsDevicePathEndType (
  IN CONST VOID  *Node
  )
{
  if (Node == NULL) {
    return TRUE;
  }

  return (BOOLEAN)(DevicePathType (Node) == END_DEVICE_PATH_TYPE);
}

/**
  Tells whether Node ends the entire path.

  @param[in] Node  The node.

  @retval TRUE   Node is an end-of-entire-path node, or NULL.
  @retval FALSE  Otherwise.
**/
BOOLEAN
IsDevicePathEnd (
  IN CONST VOID  *Node
  )
{
  if (Node == NULL) {
    return TRUE;
  }

  return (BOOLEAN)(IsDevicePathEndType (Node) && (DevicePathSubType (Node) == END_ENTIRE_DEVICE_PATH_SUBTYPE));
}

/**
  Stores the length of a node.

  @param[in,out] Node    The node; NULL is ignored.
  @param[in]     Length  The length in bytes; a node length has 16 bits.
**/
VOID
SetDevicePathNodeLength (
  IN OUT VOID  *Node,
  IN UINTN     Length
  )
{
  EFI_DEVICE_PATH_PROTOCOL  *Header;

  if (Node == NULL) {
    return;
  }

  Header            = (EFI_DEVICE_PATH_PROTOCOL *)Node;
  Header->Length[0] = (UINT8)(Length & 0xFF);
  Header->Length[1] = (UINT8)((Length >> 8) & 0xFF);
}

/**
  Writes an end-of-entire-path node.

  @param[out] Node  Where the 4-byte end node goes; NULL is ignored.
**/
VOID
SetDevicePathEndNode (
  OUT VOID  *Node
  )
{
  EFI_DEVICE_PATH_PROTOCOL  *Header;

  if (Node == NULL) {
    return;
  }

  Header          = (EFI_DEVICE_PATH_PROTOCOL *)Node;
  Header->Type    = END_DEVICE_PATH_TYPE;
  Header->SubType = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  SetDevicePathNodeLength (Header, END_DEVICE_PATH_LENGTH);
}
