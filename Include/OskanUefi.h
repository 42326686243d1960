/** @file
  The one door through which this package's C++ sources reach UEFI
  declarations: the MdePkg headers its modules use and the package's own
  protocol and GUID headers, all with C linkage.

  EDK II's libraries are C, and the GUIDs and PCDs of a module are defined by
  its generated C file, so every such declaration must keep its C name in a
  C++ translation unit. The generated AutoGen.h wraps itself the same way;
  including these headers anywhere but here first would give them C++ names
  that link to nothing.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef OSKAN_UEFI_H_
#define OSKAN_UEFI_H_

#ifdef __cplusplus
extern "C" {
#endif

#include <Uefi.h>

#include <IndustryStandard/Pci.h>
#include <IndustryStandard/SmBios.h>

#include <Protocol/DevicePath.h>
#include <Protocol/PciIo.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <Library/PciSegmentLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

#include <IndustryStandard/PciCapabilityList.h>
#include <IndustryStandard/SmbiosSystemSlot.h>

#include <Guid/NvmeBaySlotEvents.h>
#include <Protocol/DpiNvme.h>
#include <Protocol/DpiPci2.h>
#include <Protocol/Dsf.h>
#include <Protocol/OskanIpmiTransport.h>
#include <Protocol/OskanSetBayAndSlot.h>
#include <Protocol/PlatformSetting.h>

#ifdef __cplusplus
}
#endif

#endif
