/** @file
  DSF_PROTOCOL: the platform's feature flags. Only member 6 is called.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef PROTOCOL_DSF_H_
#define PROTOCOL_DSF_H_

#include <Uefi.h>

#define DSF_PROTOCOL_GUID \
  { 0x87C6B749, 0x63CF, 0x430D, { 0x87, 0xB8, 0xE8, 0xCB, 0xDC, 0x87, 0x39, 0xE2 } }

extern EFI_GUID  gDsfProtocolGuid;

//
// Feature numbers asked for by the bay/slot driver.
//
#define DsfNoTessaroBaySlotSupport  0x36

/**
  Tells whether one of the platform's features is set.

  @param[in] Feature  The feature number, for instance DsfNoTessaroBaySlotSupport.

  @retval TRUE   The feature is set (any non-zero low byte).
  @retval FALSE  It is not.
**/
typedef
BOOLEAN
(EFIAPI *DSF_IS_FEATURE_SET)(
  IN UINTN  Feature
  );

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
