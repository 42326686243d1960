/** @file
  DSF_PROTOCOL: the platform's feature flags. Only member 6 is called.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_DSF_H_
#define PROTOCOL_DSF_H_

#include <Uefi.h>

extern EFI_GUID  gDsfProtocolGuid;

//
// Feature numbers asked for by the bay/slot driver.
//
#define DsfNoTessaroBaySlotSupport  0x36

typedef BOOLEAN (EFIAPI *DSF_IS_FEATURE_SET)(IN UINTN Feature);

typedef struct {
  VOID                  *Member0;
  VOID                  *Member1;
  VOID                  *Member2;
  VOID                  *Member3;
  VOID                  *Member4;
  VOID                  *Member5;
  DSF_IS_FEATURE_SET    IsFeatureSet;
} DSF_PROTOCOL;

STATIC_ASSERT (OFFSET_OF (DSF_PROTOCOL, IsFeatureSet) == 6 * 8, "DSF_PROTOCOL member positions");

#endif
