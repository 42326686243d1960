/** @file
  The configuration-table GUID under which the HOB list is published.
**/
#ifndef GUID_HOB_LIST_H_
#define GUID_HOB_LIST_H_

#include <Uefi/UefiBaseType.h>

inline EFI_GUID  gEfiHobListGuid = {
  0x7739F24C, 0x93D7, 0x11D4, { 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D }
};

//
// The end-of-list HOB that an empty HOB list consists of.
//
#define EFI_HOB_TYPE_END_OF_HOB_LIST  0xFFFF

typedef struct {
  UINT16    HobType;
  UINT16    HobLength;
  UINT32    Reserved;
} EFI_HOB_GENERIC_HEADER;

static_assert (sizeof (EFI_HOB_GENERIC_HEADER) == 8, "HOB header");

#endif
