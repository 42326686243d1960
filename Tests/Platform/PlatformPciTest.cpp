// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// PCI configuration space on the simulated platform: address decoding of
// every access path, locations without a function, write masks, and the
// PCI I/O member contract.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PlatformBoard.h"

namespace test {
namespace {

// Four functions that share bus, device or function numbers pairwise, so
// that dropping any field of an address reaches another function.
host::Scenario Board() {
  // The tests refer to these by index, 0 to 3, so the order matters. Functions a and c differ in
  // segment alone: a path that loses the segment reads a where c was meant. Likewise b shares its
  // device number with a and its bus with d.
  host::Scenario scenario;
  scenario.functions.push_back(MakeFunction("a", 0, 0x00, 0x01, 0, 1));
  scenario.functions.push_back(MakeFunction("b", 0, 0x05, 0x01, 3, 2));
  scenario.functions.push_back(MakeFunction("c", 1, 0x00, 0x01, 0, 3));
  host::PciFunction d = MakeFunction("d", 0, 0x05, 0x1F, 7, 4);
  // Leaves d reachable through the memory-mapped paths only, so asking for its PCI I/O gives null.
  d.pciIo = false;
  scenario.functions.push_back(d);
  return scenario;
}

// Builds the value from the scenario's own bytes, lowest address in the lowest bits: 3C 11 22 33
// read at width 4 gives 0x3322113C. The caller must keep offset + width within the configuration
// space.
uint32_t Expected(const host::PciFunction& f, uint32_t offset, uint8_t width) {
  uint32_t value = 0;
  for (uint8_t i = 0; i < width; ++i) {
    // Widened before the shift, because a byte would otherwise be promoted to a signed int and a
    // top byte of 0x80 or more would not fit after a shift by 24.
    value |= uint32_t{f.config[offset + i]} << (8 * i);
  }
  return value;
}

// One of a library's three read widths.
template <typename Address>
uint32_t ReadAtWidth(UINT8(EFIAPI* read8)(Address), UINT16(EFIAPI* read16)(Address),
                     UINT32(EFIAPI* read32)(Address), Address address, uint8_t width) {
  // A width other than 1 or 2 is read as 32 bits. Narrower results are zero-extended, which lets
  // them be compared directly with Expected.
  return width == 1 ? read8(address) : width == 2 ? read16(address) : read32(address);
}

uint32_t SegmentRead(uint64_t address, uint8_t width) {
  return ReadAtWidth<UINT64>(PciSegmentRead8, PciSegmentRead16, PciSegmentRead32, address, width);
}

uint32_t ExpressRead(UINTN address, uint8_t width) {
  return ReadAtWidth<UINTN>(PciExpressRead8, PciExpressRead16, PciExpressRead32, address, width);
}

// Takes the same address as ExpressRead, but adds the base itself, since the MMIO functions expect
// a full memory address while the PCI Express library expects an offset from the base.
uint32_t WindowRead(UINTN address, uint8_t width) {
  return ReadAtWidth<UINTN>(MmioRead8, MmioRead16, MmioRead32, OSKAN_PCI_EXPRESS_BASE_ADDRESS + address, width);
}

EFI_PCI_IO_PROTOCOL_WIDTH PciIoWidth(uint8_t width) {
  return width == 1 ? EfiPciIoWidthUint8 : width == 2 ? EfiPciIoWidthUint16 : EfiPciIoWidthUint32;
}

// The function member is an index into the functions of Board().
struct ReadCase {
  size_t function;
  uint32_t offset;
  uint8_t width;
};

TEST(PlatformPciTest, EveryPathDecodesTheSameLocation) {
  const host::Scenario scenario = Board();
  // Offsets 0xFFC at width 4 and 0xFFF at width 1 end exactly on the last byte of the 4 KiB space,
  // and 0x101 lies beyond the first 256 bytes. Every offset is a multiple of its width.
  const ReadCase cases[] = {
      {0, 0x00, 4}, {0, 0x0E, 1}, {0, 0x40, 2}, {0, 0xFFC, 4}, {1, 0x00, 4}, {1, 0x101, 1},
      {1, 0x7FE, 2}, {2, 0x00, 4}, {2, 0x40, 2}, {3, 0x08, 4}, {3, 0xFFF, 1},
  };
  ActivePlatform platform(scenario);
  for (const ReadCase& c : cases) {
    const host::PciFunction& f = scenario.functions[c.function];
    SCOPED_TRACE(f.name + " offset " + std::to_string(c.offset) + " width " + std::to_string(c.width));
    const uint32_t expected = Expected(f, c.offset, c.width);
    EXPECT_EQ(SegmentRead(PCI_SEGMENT_LIB_ADDRESS(f.segment, f.bus, f.device, f.function, c.offset), c.width),
              expected);
    // A PCI Express library address has no segment field, so function c in segment 1 is checked
    // through the segment library and PCI I/O only.
    if (f.segment == 0) {
      const UINTN address = PCI_EXPRESS_LIB_ADDRESS(f.bus, f.device, f.function, c.offset);
      EXPECT_EQ(ExpressRead(address, c.width), expected);
      EXPECT_EQ(WindowRead(address, c.width), expected);
    }
    if (EFI_PCI_IO_PROTOCOL* pciIo = platform->PciIoOf(c.function)) {
      // Starts at zero because a read of one or two bytes fills only the low part, and the
      // comparison covers all 32 bits.
      uint32_t value = 0;
      ASSERT_EQ(pciIo->Pci.Read(pciIo, PciIoWidth(c.width), c.offset, 1, &value), EFI_SUCCESS);
      EXPECT_EQ(value, expected);
    }
  }
  EXPECT_EQ(platform->PciIoOf(3), nullptr);
  EXPECT_TRUE(platform->GetTrace().errors.empty());
}

struct Location {
  uint16_t segment;
  uint8_t bus;
  uint8_t device;
  uint8_t function;
};

TEST(PlatformPciTest, LocationsWithoutAFunctionReadAllOnesAndIgnoreWrites) {
  // Each entry misses the board's functions in a way that matches one of them if part of the
  // address is ignored: the first is a with another function number, the third is a with another
  // segment.
  const Location absent[] = {
      {0, 0x00, 0x01, 1},  // another function number
      {0, 0x00, 0x02, 0},  // another device
      {2, 0x00, 0x01, 0},  // another segment
      {0, 0x06, 0x01, 3},  // another bus
      {1, 0x05, 0x01, 3},  // b's location in segment 1
  };
  ActivePlatform platform(Board());
  for (const Location& l : absent) {
    SCOPED_TRACE(std::to_string(l.segment) + ":" + std::to_string(l.bus) + ":" + std::to_string(l.device) + "." +
                 std::to_string(l.function));
    const uint64_t address = PCI_SEGMENT_LIB_ADDRESS(l.segment, l.bus, l.device, l.function, 0x40);
    // The library's write returns the value it was given, so this result does not show that
    // anything was stored; the reads that follow show that nothing was.
    EXPECT_EQ(PciSegmentWrite32(address, 0x12345678), 0x12345678u);
    EXPECT_EQ(PciSegmentRead8(address), 0xFFu);
    EXPECT_EQ(PciSegmentRead16(address), 0xFFFFu);
    EXPECT_EQ(PciSegmentRead32(address), 0xFFFFFFFFu);
    // The reads in between add no entry here, so the last one is still this iteration's write.
    // Writes to absent locations are recorded too, with all ones both before and after.
    const host::ConfigWrite& write = platform->GetTrace().configWrites.back();
    EXPECT_EQ(write.before, 0xFFFFFFFFu);
    EXPECT_EQ(write.after, 0xFFFFFFFFu);
    EXPECT_FALSE(write.viaPciIo);
  }
  EXPECT_EQ(platform->GetTrace().configWrites.size(), std::size(absent));
  // With no function there to supply a name, the port is given as segment:bus:device.function in
  // hexadecimal; a write to a present function carries its name, such as "a".
  EXPECT_EQ(platform->GetTrace().configWrites[0].port, "0000:00:01.1");
}

// The after value is the before value where the mask is 0 and the written value where it is 1.
struct WriteCase {
  bool viaPciIo;
  uint32_t offset;
  uint8_t width;
  uint32_t value;
  uint32_t before;
  uint32_t after;
};

// Function "a" with 0x48..0x4B = AA BB CC DD, of which the bits FF 0F 00 F0
// take writes; 0x10..0x13 hold 3C 11 22 33 and take none.
TEST(PlatformPciTest, WritesTakeEffectThroughTheMaskOnBothPaths) {
  // In the first row the mask bytes read as 0xF0000FFF. The old value keeps 0x0DCCB000, the new
  // one contributes 0x10000678, and together they give 0x1DCCB678. At 0x4A the two mask bytes are
  // 00 F0, so writing 0xFFFF turns 0xDDCC into 0xFDCC.
  const WriteCase cases[] = {
      {false, 0x48, 4, 0x12345678, 0xDDCCBBAA, 0x1DCCB678},
      {true, 0x48, 4, 0x12345678, 0xDDCCBBAA, 0x1DCCB678},
      {true, 0x4A, 2, 0xFFFF, 0xDDCC, 0xFDCC},
      {false, 0x49, 1, 0x00, 0xBB, 0xB0},
      {true, 0x10, 1, 0x55, 0x3C, 0x3C},
      {false, 0x10, 4, 0xFFFFFFFF, 0x3322113C, 0x3322113C},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.viaPciIo ? "PCI I/O" : "ECAM") + " offset " + std::to_string(c.offset));
    // A new board and platform for each row, so that no earlier write changes the before value and
    // the counters below start from zero.
    host::Scenario scenario = Board();
    host::PciFunction& a = scenario.functions[0];
    const uint8_t bytes[] = {0xAA, 0xBB, 0xCC, 0xDD};
    const uint8_t masks[] = {0xFF, 0x0F, 0x00, 0xF0};
    // The bytes and masks go into the scenario before the platform is constructed from it.
    std::memcpy(&a.config[0x48], bytes, 4);
    std::memcpy(&a.writeMask[0x48], masks, 4);
    const uint8_t fixed[] = {0x3C, 0x11, 0x22, 0x33};
    std::memcpy(&a.config[0x10], fixed, 4);
    ActivePlatform platform(scenario);
    EFI_PCI_IO_PROTOCOL* pciIo = platform->PciIoOf(0);
    const uint64_t address = PCI_SEGMENT_LIB_ADDRESS(0, 0, 1, 0, c.offset);

    // Each write is read back through the other path, which shows that both work on the same
    // registers.
    if (c.viaPciIo) {
      uint32_t value = c.value;
      ASSERT_EQ(pciIo->Pci.Write(pciIo, PciIoWidth(c.width), c.offset, 1, &value), EFI_SUCCESS);
      EXPECT_EQ(SegmentRead(address, c.width), c.after);
    } else {
      // The rows that do not use PCI I/O have width 1 or 4 only. A two-byte row would fall into
      // the 32-bit write, so adding one needs its own branch.
      if (c.width == 1) {
        PciSegmentWrite8(address, static_cast<UINT8>(c.value));
      } else {
        PciSegmentWrite32(address, c.value);
      }
      uint32_t value = 0;
      ASSERT_EQ(pciIo->Pci.Read(pciIo, PciIoWidth(c.width), c.offset, 1, &value), EFI_SUCCESS);
      EXPECT_EQ(value, c.after);
    }
    ASSERT_EQ(platform->GetTrace().configWrites.size(), 1u);
    const host::ConfigWrite& write = platform->GetTrace().configWrites[0];
    EXPECT_EQ(write.port, "a");
    EXPECT_EQ(write.offset, c.offset);
    EXPECT_EQ(write.width, c.width);
    EXPECT_EQ(write.before, c.before);
    // The trace keeps the value as requested, before the mask is applied.
    EXPECT_EQ(write.value, c.value);
    EXPECT_EQ(write.after, c.after);
    EXPECT_EQ(write.viaPciIo, c.viaPciIo);
    EXPECT_EQ(platform->GetTrace().counters.configWrites, 1u);
    // Only the read-back counts: fetching the old value for the trace entry is not a configuration
    // read.
    EXPECT_EQ(platform->GetTrace().counters.configReads, 1u);
  }
}

TEST(PlatformPciTest, PciIoCountsEveryRegisterAndRefusesBadRanges) {
  const host::Scenario scenario = Board();
  ActivePlatform platform(scenario);
  EFI_PCI_IO_PROTOCOL* pciIo = platform->PciIoOf(1);
  const host::PciFunction& b = scenario.functions[1];

  UINT16 words[3] = {};
  ASSERT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint16, 0x48, 3, words), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(words, &b.config[0x48], sizeof(words)), 0);
  // One call that covers three registers, 0x48, 0x4A and 0x4C, counts as three reads.
  EXPECT_EQ(platform->GetTrace().counters.configReads, 3u);

  UINT8 bytes[2] = {1, 2};
  ASSERT_EQ(pciIo->Pci.Write(pciIo, EfiPciIoWidthUint8, 0x60, 2, bytes), EFI_SUCCESS);
  // A two-byte call leaves two entries, one per register, in address order.
  ASSERT_EQ(platform->GetTrace().configWrites.size(), 2u);
  EXPECT_EQ(platform->GetTrace().configWrites[0].offset, 0x60u);
  EXPECT_EQ(platform->GetTrace().configWrites[1].offset, 0x61u);
  EXPECT_EQ(platform->GetTrace().configWrites[1].value, 2u);

  struct Refused {
    EFI_PCI_IO_PROTOCOL_WIDTH width;
    UINT32 offset;
    UINTN count;
    EFI_STATUS status;
  };
  // The first row starts inside the space, but two registers of four bytes end at 0x1004, past
  // 0x1000. Offset 0x42 leaves 2 when divided by 4. The last two rows have an aligned offset in
  // range, so it is the width itself that is refused, with a different status.
  const Refused refused[] = {
      {EfiPciIoWidthUint32, 0xFFC, 2, EFI_UNSUPPORTED},      // runs past the 4 KiB space
      {EfiPciIoWidthUint8, 0x1000, 1, EFI_UNSUPPORTED},      // starts past it
      {EfiPciIoWidthUint32, 0x42, 1, EFI_UNSUPPORTED},       // not aligned to its width
      {EfiPciIoWidthUint64, 0x40, 1, EFI_INVALID_PARAMETER},
      {EfiPciIoWidthFifoUint8, 0x40, 1, EFI_INVALID_PARAMETER},
  };
  UINT32 buffer[4] = {};
  for (const Refused& r : refused) {
    SCOPED_TRACE("offset " + std::to_string(r.offset));
    EXPECT_EQ(pciIo->Pci.Read(pciIo, r.width, r.offset, r.count, buffer), r.status);
    EXPECT_EQ(pciIo->Pci.Write(pciIo, r.width, r.offset, r.count, buffer), r.status);
  }
  EXPECT_EQ(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, 0, 1, nullptr), EFI_INVALID_PARAMETER);
  // The totals are those from before the refused calls: a refused access is neither logged nor
  // counted, not even for the part that would have fitted.
  EXPECT_EQ(platform->GetTrace().configWrites.size(), 2u);
  EXPECT_EQ(platform->GetTrace().counters.configReads, 3u);

  // Nine matches no part of b's location, so each output has to be written for the checks to pass.
  UINTN segment = 9, bus = 9, device = 9, function = 9;
  ASSERT_EQ(pciIo->GetLocation(pciIo, &segment, &bus, &device, &function), EFI_SUCCESS);
  EXPECT_EQ(segment, 0u);
  EXPECT_EQ(bus, 0x05u);
  EXPECT_EQ(device, 0x01u);
  EXPECT_EQ(function, 3u);

  // A pointer that is no PCI I/O of this platform is refused, not followed.
  EFI_PCI_IO_PROTOCOL stranger = *pciIo;
  // The copy has the same function pointers and contents but another address, so the platform must
  // recognise its interfaces by the pointer passed in.
  EXPECT_EQ(stranger.GetLocation(&stranger, &segment, &bus, &device, &function), EFI_INVALID_PARAMETER);
  EXPECT_EQ(stranger.Pci.Read(&stranger, EfiPciIoWidthUint8, 0, 1, bytes), EFI_INVALID_PARAMETER);
  UINT64 result = 0;
  // Asked of the genuine interface, so the refusal concerns the Attributes call itself and not the
  // pointer.
  EXPECT_EQ(pciIo->Attributes(pciIo, EfiPciIoAttributeOperationGet, 0, &result), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace test
