/** @file
  Decodes the backplane payload directory that the board CPLD holds: for each
  drive bay, the BP ID of the backplane payload whose bay descriptor names it.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <Library/OskanNvmeLib.h>
#include <Library/CpldLib.h>

//
// Payload directory: 64 little-endian 16-bit entries.
//
#define BP_DIRECTORY_ADDRESS      0x1A10
#define BP_DIRECTORY_ENTRIES      64
#define BP_DIRECTORY_ENTRY_SIZE   2

//
// An entry below this is an offset into the payload area that starts here;
// an entry at or above it is a payload's CPLD address.
//
#define BP_PAYLOAD_AREA_ADDRESS   0x1C00

//
// Payload header bytes.
//
#define BP_PAYLOAD_TYPE_OFFSET       2
#define BP_PAYLOAD_OEM_BLOCK_OFFSET  3
#define BP_PAYLOAD_BP_ID_HI_OFFSET   5
#define BP_PAYLOAD_BP_ID_LO_OFFSET   6

#define BP_PAYLOAD_TYPE_BACKPLANE  0x2A
#define BP_ID_HI_MASK              0x03

//
// The OEM block sits at P + 8 * (byte at P + 3) + 1.
//
#define BP_OEM_BLOCK_UNIT    8
#define BP_OEM_BLOCK_BIAS    1
#define BP_OEM_BLOCK_LEN_OFFSET          0
#define BP_OEM_BLOCK_COUNT_OFFSET        1
#define BP_OEM_BLOCK_DESCRIPTORS_OFFSET  2

//
// OEM descriptor: type, length, then the type's data.
//
#define BP_OEM_DESCRIPTOR_TYPE_OFFSET    0
#define BP_OEM_DESCRIPTOR_LENGTH_OFFSET  1
#define BP_OEM_DESCRIPTOR_BAY_OFFSET     2
#define BP_OEM_DESCRIPTOR_HEADER_SIZE    2
#define BP_OEM_DESCRIPTOR_BAY_SIZE       3

#define BP_OEM_DESCRIPTOR_TYPE_BAY         2
#define BP_OEM_DESCRIPTOR_TYPE_LAST_KNOWN  3

/**
  Reads the 16-bit directory entry of one payload index.

  @param[in] PayloadIndex  The payload's index in the directory.

  @return The entry: the payload's offset in the payload area (0 for the
          first payload or an empty index).
**/
STATIC
UINT16
ReadDirectoryEntry (
  IN UINTN  PayloadIndex
  )
{
  UINT16  EntryAddress;
  UINT8   Low;
  UINT8   High;

  EntryAddress = (UINT16)(BP_DIRECTORY_ADDRESS + BP_DIRECTORY_ENTRY_SIZE * PayloadIndex);
  Low          = 0;
  High         = 0;
  CpldReadByte (EntryAddress, &Low);
  CpldReadByte ((UINT16)(EntryAddress + 1), &High);
  return (UINT16)((High << 8) | Low);
}

/**
  Reads the high or the low byte of a payload's BP ID; logs the failure with
  the last BP ID decoded so far.

  @param[in]  PayloadIndex    The payload's index, for the log line.
  @param[in]  LastBpId        The last BP ID decoded, for the log line.
  @param[in]  PayloadAddress  The payload's CPLD address.
  @param[in]  High            TRUE for the high byte.
  @param[out] Value           The byte.

  @retval TRUE   *Value holds the byte.
  @retval FALSE  The read failed; the payload is skipped.
**/
STATIC
BOOLEAN
ReadBpIdByte (
  IN  UINTN    PayloadIndex,
  IN  UINT16   LastBpId,
  IN  UINT16   PayloadAddress,
  IN  BOOLEAN  High,
  OUT UINT8    *Value
  )
{
  EFI_STATUS  Status;
  UINT16      Offset;

  Offset = High ? BP_PAYLOAD_BP_ID_HI_OFFSET : BP_PAYLOAD_BP_ID_LO_OFFSET;
  *Value = 0;
  Status = CpldReadByte ((UINT16)(PayloadAddress + Offset), Value);
  if (!EFI_ERROR (Status)) {
    return TRUE;
  }

  DEBUG ((
    DEBUG_INFO,
    "%a: PayloadIndex = %d is BP ID = %x at CPLD addr = %x\n",
    "NVMeBackplaneIdentify",
    (UINT32)PayloadIndex,
    LastBpId,
    PayloadAddress
    ));
  if (High) {
    DEBUG ((DEBUG_ERROR, "[Nvme] ERROR Nvme Formfactor Cannot get CPLD Read Byte buffer hi \n"));
  } else {
    DEBUG ((DEBUG_ERROR, "[Nvme] ERROR Nvme Formfactor Cannot get CPLD Read Byte buffer lo \n"));
  }

  return FALSE;
}

/**
  Walks the OEM descriptors of one payload's block and stores the BP ID of
  every bay descriptor. Nothing past Len is read, so a short or corrupt block
  ends the walk instead of reading stale buffer bytes.

  @param[in]      Block           The OEM block's bytes.
  @param[in]      Len             How many of them hold the block.
  @param[in]      PayloadIndex    The payload's index, for the log lines.
  @param[in]      BpId            The payload's BP ID.
  @param[in]      PayloadAddress  The payload's CPLD address, for the log lines.
  @param[in, out] BpIdTable       The bay-to-BP-ID table.
**/
STATIC
VOID
WalkOemDescriptors (
  IN     CONST UINT8  *Block,
  IN     UINTN        Len,
  IN     UINTN        PayloadIndex,
  IN     UINT16       BpId,
  IN     UINT16       PayloadAddress,
  IN OUT UINT16       *BpIdTable
  )
{
  UINTN  Count;
  UINTN  Index;
  UINTN  Position;
  UINT8  Type;
  UINT8  BayId;

  if (Len < BP_OEM_BLOCK_DESCRIPTORS_OFFSET) {
    return;
  }

  Count    = Block[BP_OEM_BLOCK_COUNT_OFFSET];
  Position = BP_OEM_BLOCK_DESCRIPTORS_OFFSET;
  for (Index = 0; Index < Count; Index++) {
    if (Position + BP_OEM_DESCRIPTOR_HEADER_SIZE > Len) {
      return;
    }

    Type = Block[Position + BP_OEM_DESCRIPTOR_TYPE_OFFSET];
    if (Type == BP_OEM_DESCRIPTOR_TYPE_BAY) {
      if (Position + BP_OEM_DESCRIPTOR_BAY_SIZE > Len) {
        return;
      }

      BayId = Block[Position + BP_OEM_DESCRIPTOR_BAY_OFFSET];
      DEBUG ((
        DEBUG_INFO,
        "%a: PayloadIndex Index = %d is BayID : %x ,BP ID = %x at CPLD addr = %x\n",
        "NVMeBackplaneIdentify",
        (UINT32)PayloadIndex,
        BayId,
        BpId,
        PayloadAddress
        ));
      if (BayId < NVME_BP_ID_TABLE_ENTRIES) {
        BpIdTable[BayId] = BpId;
      }
    } else if (Type > BP_OEM_DESCRIPTOR_TYPE_LAST_KNOWN) {
      DEBUG ((DEBUG_INFO, "%a: PayloadIndex = %d \n", "NVMeBackplaneIdentify", (UINT32)PayloadIndex));
      DEBUG ((DEBUG_ERROR, "ERROR: Unknown OEM Descriptor Type '0x%X', skip it.\n", Type));
    }

    Position += Block[Position + BP_OEM_DESCRIPTOR_LENGTH_OFFSET];
  }
}

/**
  Reads one payload's OEM block into a zero-filled buffer and walks it. A
  read that stops early leaves zeros, which end the walk harmlessly.

  @param[in]      PayloadIndex    The payload's index.
  @param[in]      BpId            The payload's BP ID.
  @param[in]      PayloadAddress  The payload's CPLD address.
  @param[in, out] BpIdTable       The bay-to-BP-ID table.
**/
STATIC
VOID
DecodeOemBlock (
  IN     UINTN   PayloadIndex,
  IN     UINT16  BpId,
  IN     UINT16  PayloadAddress,
  IN OUT UINT16  *BpIdTable
  )
{
  UINT8   BlockUnits;
  UINT16  BlockAddress;
  UINT8   Len;
  UINT8   *Block;

  BlockUnits = 0;
  Len        = 0;
  CpldReadByte ((UINT16)(PayloadAddress + BP_PAYLOAD_OEM_BLOCK_OFFSET), &BlockUnits);
  BlockAddress = (UINT16)(PayloadAddress + BP_OEM_BLOCK_UNIT * BlockUnits + BP_OEM_BLOCK_BIAS);
  CpldReadByte ((UINT16)(BlockAddress + BP_OEM_BLOCK_LEN_OFFSET), &Len);

  //
  // One buffer per backplane payload, a Len of 0 included; the walk then
  // reads none of it.
  //
  Block = (UINT8 *)AllocateZeroPool (Len);
  if (Block == NULL) {
    return;
  }

  CpldReadBytes (BlockAddress, Len, Block);
  WalkOemDescriptors (Block, Len, PayloadIndex, BpId, PayloadAddress, BpIdTable);
  FreePool (Block);
}

/**
  Fills BpIdTable[bay] with the BP ID of each backplane payload in the CPLD's
  directory. Bays that no payload names are left as they were, so the caller
  clears the table first; when two payloads name one bay the later wins.

  @param[out] BpIdTable   Table of 8 BP IDs, indexed by bay.
  @param[in]  BufferSize  Size of the table in bytes; BufferSize / 2 must be 8.

  @retval EFI_BAD_BUFFER_SIZE  BufferSize / 2 is not 8; nothing is read.
  @retval EFI_SUCCESS          The directory was read, whatever it held.
**/
EFI_STATUS
NVMeBackplaneIdentify (
  OUT UINT16  *BpIdTable,
  IN  UINT16  BufferSize
  )
{
  EFI_STATUS  Status;
  BOOLEAN     FirstZeroEntryPending;
  UINT16      LastBpId;
  UINTN       PayloadIndex;
  UINT16      Entry;
  UINT16      PayloadAddress;
  UINT8       PayloadType;
  UINT8       BpIdHigh;
  UINT8       BpIdLow;

  DEBUG ((DEBUG_INFO, "%a: Start .\n", "NVMeBackplaneIdentify"));

  if (BufferSize / sizeof (UINT16) != NVME_BP_ID_TABLE_ENTRIES) {
    DEBUG ((DEBUG_INFO, "%a: Error with buffer size = %d  .\n", "NVMeBackplaneIdentify", BufferSize / 2));
    return EFI_BAD_BUFFER_SIZE;
  }

  FirstZeroEntryPending = TRUE;
  LastBpId              = 0;
  for (PayloadIndex = 0; PayloadIndex < BP_DIRECTORY_ENTRIES; PayloadIndex++) {
    Entry = ReadDirectoryEntry (PayloadIndex);

    //
    // The first zero entry is offset 0, the payload at the start of the area;
    // any later zero entry is an empty index.
    //
    if (Entry == 0) {
      if (!FirstZeroEntryPending) {
        DEBUG ((DEBUG_INFO, "%a: PayloadIndex = %d No BP data\n", "NVMeBackplaneIdentify", (UINT32)PayloadIndex));
        continue;
      }

      FirstZeroEntryPending = FALSE;
    }

    PayloadAddress = Entry;
    if (PayloadAddress < BP_PAYLOAD_AREA_ADDRESS) {
      PayloadAddress = (UINT16)(PayloadAddress + BP_PAYLOAD_AREA_ADDRESS);
    }

    PayloadType = 0;
    Status      = CpldReadByte ((UINT16)(PayloadAddress + BP_PAYLOAD_TYPE_OFFSET), &PayloadType);
    if (EFI_ERROR (Status) || (PayloadType != BP_PAYLOAD_TYPE_BACKPLANE)) {
      DEBUG ((DEBUG_INFO, "%a: PayloadIndex = %d \n", "NVMeBackplaneIdentify", (UINT32)PayloadIndex));
      DEBUG ((DEBUG_ERROR, "ERROR: Unknown PayloadType '0x%X', skip it.\n", PayloadType));
      continue;
    }

    if (!ReadBpIdByte (PayloadIndex, LastBpId, PayloadAddress, TRUE, &BpIdHigh) ||
        !ReadBpIdByte (PayloadIndex, LastBpId, PayloadAddress, FALSE, &BpIdLow))
    {
      continue;
    }

    LastBpId = (UINT16)(((BpIdHigh & BP_ID_HI_MASK) << 8) | BpIdLow);
    DecodeOemBlock (PayloadIndex, LastBpId, PayloadAddress, BpIdTable);
  }

  Status = NVMeSledBackplaneNumber (BpIdTable, BufferSize);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_INFO, "%a: Error with NVMeSledBackplaneNumber  .\n", "NVMeBackplaneIdentify"));
  }

  DEBUG ((DEBUG_INFO, "%a: End .\n", "NVMeBackplaneIdentify"));
  return EFI_SUCCESS;
}

/**
  Checks the size of a BP ID table; reads and changes nothing else.

  @param[in] BpIdTable   Table of 8 BP IDs.
  @param[in] BufferSize  Size of the table in bytes; BufferSize / 2 must be 8.

  @retval EFI_BAD_BUFFER_SIZE  BufferSize / 2 is not 8.
  @retval EFI_SUCCESS          Otherwise.
**/
EFI_STATUS
NVMeSledBackplaneNumber (
  IN UINT16  *BpIdTable,
  IN UINT16  BufferSize
  )
{
  DEBUG ((DEBUG_INFO, "%a: Start .\n", "NVMeSledBackplaneNumber"));

  if (BufferSize / sizeof (UINT16) != NVME_BP_ID_TABLE_ENTRIES) {
    DEBUG ((DEBUG_ERROR, "%a: Error with buffer size = %d  .\n", "NVMeSledBackplaneNumber", BufferSize / 2));
    return EFI_BAD_BUFFER_SIZE;
  }

  DEBUG ((DEBUG_INFO, "%a: End .\n", "NVMeSledBackplaneNumber"));
  return EFI_SUCCESS;
}
