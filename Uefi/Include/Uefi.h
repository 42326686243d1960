/** @file
  Everything a UEFI driver module of this project starts from.
**/
#ifndef UEFI_H_
#define UEFI_H_

#include <Base.h>
#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiSystemTables.h>

#endif
