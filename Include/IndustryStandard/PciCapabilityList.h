/** @file
  PCI names MdePkg's IndustryStandard headers do not carry: the bounds of a
  well-formed standard capability list, and the Bridge Subsystem Vendor ID
  capability (PCI-to-PCI Bridge Architecture, capability ID 0x0D).

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#ifndef INDUSTRY_STANDARD_PCI_CAPABILITY_LIST_H_
#define INDUSTRY_STANDARD_PCI_CAPABILITY_LIST_H_

//
// Capability pointers are dword aligned; the low two bits are reserved.
//
#define PCI_CAPABILITY_POINTER_MASK  0xFC

//
// The capability list lives above the 64-byte header and below the
// extended space; a well-formed list has at most 48 entries of 4 bytes.
//
#define PCI_CAPABILITY_LIST_FIRST        0x40
#define PCI_CAPABILITY_LIST_LAST         0xFC
#define PCI_MAX_CAPABILITY_LIST_ENTRIES  48

//
// Bridge Subsystem Vendor ID capability, offsets from the capability.
//
#define EFI_PCI_CAPABILITY_ID_SSID                      0x0D
#define PCI_SSID_CAPABILITY_SUBSYSTEM_VENDOR_ID_OFFSET  0x04
#define PCI_SSID_CAPABILITY_SUBSYSTEM_ID_OFFSET         0x06

#endif
