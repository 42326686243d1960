/** @file
  Named events of the bay/slot driver. Drivers that wait for them register a
  protocol notification on the GUID.
**/
#ifndef GUID_NVME_BAY_SLOT_EVENTS_H_
#define GUID_NVME_BAY_SLOT_EVENTS_H_

#include <Uefi/UefiBaseType.h>

//
// Signalled once per boot, when the first build of the bus-to-bay/slot map
// has ended (successfully or not).
//
inline EFI_GUID  gNvmeTessaroBaySlotDataCompletedGuid = {
  0xDD83A556, 0x2A38, 0x41F2, { 0x9D, 0x3E, 0xED, 0xE3, 0x2A, 0x2C, 0x69, 0x5B }
};

//
// Signalled at the end of every publication to the BMC.
//
inline EFI_GUID  gNvmeLegacyBaySlotDataAvailableGuid = {
  0x6D1BA782, 0xF557, 0x49E4, { 0xAC, 0xA8, 0xFA, 0xD5, 0x42, 0x58, 0x91, 0xE9 }
};

#endif
