/** @file
  Pieces the print formatter shares between its files.
**/
#ifndef PRINT_LIB_INTERNAL_H_
#define PRINT_LIB_INTERNAL_H_

#include <Uefi.h>

/**
  The fixed text of a status for %r.

  @param[in] Status  The status to name.

  @return The text, or NULL when the status has no name (it is then printed
          as a number).
**/
CONST CHAR8 *
InternalPrintStatusText (
  IN EFI_STATUS  Status
  );

#endif
