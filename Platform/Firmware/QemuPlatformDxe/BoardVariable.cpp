/** @file
  Access to the board-description variables that a test run sets before the
  stand-in platform driver loads.
**/
#include "QemuPlatformDxe.h"

#include <Library/UefiRuntimeServicesTableLib.h>

EFI_STATUS
ReadBoardVariable (
  IN  CONST CHAR16  *Name,
  OUT VOID          *Buffer,
  IN  UINTN         BufferSize,
  OUT UINTN         *DataSize
  )
{
  EFI_STATUS  Status;
  UINTN       Size;

  Size   = BufferSize;
  Status = gRT->GetVariable ((CHAR16 *)Name, &gQemuPlatformVariableGuid, NULL, &Size, Buffer);
  *DataSize = EFI_ERROR (Status) ? 0 : Size;
  return Status;
}
