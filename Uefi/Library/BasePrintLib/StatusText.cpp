/** @file
  The texts %r prints for the UEFI status codes.
**/
#include "PrintLibInternal.h"

//
// Warnings by code, with EFI_SUCCESS in front.
//
STATIC CONST CHAR8 *CONST  mWarningText[] = {
  "Success",
  "Warning Unknown Glyph",
  "Warning Delete Failure",
  "Warning Write Failure",
  "Warning Buffer Too Small",
  "Warning Stale Data",
};

//
// Errors by code, starting at code 1.
//
STATIC CONST CHAR8 *CONST  mErrorText[] = {
  "Load Error",
  "Invalid Parameter",
  "Unsupported",
  "Bad Buffer Size",
  "Buffer Too Small",
  "Not Ready",
  "Device Error",
  "Write Protected",
  "Out of Resources",
  "Volume Corrupt",
  "Volume Full",
  "No Media",
  "Media changed",
  "Not Found",
  "Access Denied",
  "No Response",
  "No mapping",
  "Time out",
  "Not started",
  "Already started",
  "Aborted",
  "ICMP Error",
  "TFTP Error",
  "Protocol Error",
  "Incompatible Version",
  "Security Violation",
  "CRC Error",
  "End of Media",
  "Reserved (29)",
  "Reserved (30)",
  "End of File",
  "Invalid Language",
  "Compromised Data",
};

// Texts are picked by position alone, so a dropped or added entry would shift later names; these
// checks catch a changed count, not a changed order.
static_assert (ARRAY_SIZE (mWarningText) == 6, "EFI_SUCCESS and warnings 1 to 5");
static_assert (ARRAY_SIZE (mErrorText) == 33, "errors 1 to 33");

// The top bit of Status selects the table; the result points to static text that must not be
// freed.
CONST CHAR8 *
InternalPrintStatusText (
  IN EFI_STATUS  Status
  )
{
  UINTN  Code;

  if (EFI_ERROR (Status)) {
    // Without its top bit, 0x800000000000000E leaves 14, and entry 13 is "Not Found".
    Code = (UINTN)(Status & ~MAX_BIT);
    // Code 0 must be refused here, since Code - 1 would wrap around.
    if ((Code >= 1) && (Code <= ARRAY_SIZE (mErrorText))) {
      return mErrorText[Code - 1];
    }

    return NULL;
  }

  // Success is 0, so this table needs no offset.
  if (Status < ARRAY_SIZE (mWarningText)) {
    return mWarningText[Status];
  }

  return NULL;
}
