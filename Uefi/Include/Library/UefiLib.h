/** @file
  UefiLib: the named-event signal.
**/
#ifndef UEFI_LIB_H_
#define UEFI_LIB_H_

#include <Uefi.h>

/**
  Signals every driver that registered a protocol notification for Name, by
  installing a NULL interface under Name on a new handle and uninstalling it.

  @retval EFI_SUCCESS  The event was signalled.
  @retval others       The installation's or the removal's failure.
**/
EFI_STATUS
EfiNamedEventSignal (
  IN CONST EFI_GUID  *Name
  );

#endif
