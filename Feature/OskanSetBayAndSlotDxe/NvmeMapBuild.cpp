/** @file
  PrepareNVMeBusToBaySlotMap and GetNVMeBaySlotMap: not built yet; both slots
  answer EFI_UNSUPPORTED until they are.
**/
#include "OskanSetBayAndSlotDxe.h"

EFI_STATUS
EFIAPI
PrepareNVMeBusToBaySlotMap (
  VOID
  )
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS
EFIAPI
GetNVMeBaySlotMap (
  OUT NVME_BUS_BAY_SLOT_MAP  **Map
  )
{
  return EFI_UNSUPPORTED;
}
