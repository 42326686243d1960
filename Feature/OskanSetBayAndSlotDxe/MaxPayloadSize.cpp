/** @file
  ConfigureMaxPayloadSize: not built yet; the slot answers EFI_UNSUPPORTED until it is.
**/
#include "OskanSetBayAndSlotDxe.h"

EFI_STATUS
EFIAPI
ConfigureMaxPayloadSize (
  VOID
  )
{
  return EFI_UNSUPPORTED;
}
