/** @file
  GetPcieSsdSlotInfoList: not built yet; the slot answers EFI_UNSUPPORTED until it is.
**/
#include "OskanSetBayAndSlotDxe.h"

EFI_STATUS
EFIAPI
GetPcieSsdSlotInfoList (
  OUT PCIE_SSD_SLOT_INFO  **SlotInfoList
  )
{
  return EFI_UNSUPPORTED;
}
