/** @file
  BaseMemoryLib: GUID comparison and copy.
**/
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>

/**
  Compares two GUIDs byte by byte.

  @param[in] Guid1  The first GUID.
  @param[in] Guid2  The second GUID.

  @retval TRUE   Both GUIDs are the same 128 bits.
  @retval FALSE  They differ.
**/
BOOLEAN
CompareGuid (
  IN CONST EFI_GUID  *Guid1,
  IN CONST EFI_GUID  *Guid2
  )
{
  return (BOOLEAN)(CompareMem (Guid1, Guid2, sizeof (EFI_GUID)) == 0);
}

/**
  Copies a GUID.

  @param[out] DestinationGuid  Where the GUID goes.
  @param[in]  SourceGuid       The GUID to copy.

  @return DestinationGuid.
**/
EFI_GUID *
CopyGuid (
  OUT EFI_GUID       *DestinationGuid,
  IN  CONST EFI_GUID *SourceGuid
  )
{
  CopyMem (DestinationGuid, SourceGuid, sizeof (EFI_GUID));
  return DestinationGuid;
}
