// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// CPLD contents: the backplane directory and payloads, read back the way the
// register layout defines them, and the bytes that are no part of them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ScenarioLoader.h"

namespace {

// Loads CPLD descriptions and decodes the resulting register image independently, so the loader's
// layout is checked by following it as a reader would. Decode goes from directory entry to payload
// to bay elements and notes the registers it visits; the first test then requires 0xFF in all the
// others. An empty argument leaves the cpld key out altogether, which is how the absent case is
// made.
std::vector<uint8_t> LoadCpld(const std::string& cpld) {
  host::Scenario scenario;
  std::string error;
  std::string text = R"({ "pci": {} )" + (cpld.empty() ? std::string() : ", \"cpld\": " + cpld) + "}";
  EXPECT_TRUE(host::LoadScenarioText(text, scenario, error)) << error;
  return scenario.cpld;
}

constexpr uint32_t kDirectory = 0x1A10;
constexpr uint32_t kPayloadArea = 0x1C00;

struct Decoded {
  std::map<uint8_t, uint16_t> bpIdOfBay;
  std::vector<uint32_t> payloads;  // addresses, in directory order
  std::set<uint32_t> touched;      // every register the decoding read
};

// Reads the directory and payloads as the backplane layout defines them.
Decoded Decode(const std::vector<uint8_t>& cpld) {
  Decoded d;
  auto read = [&](uint32_t address) {
    d.touched.insert(address);
    return cpld[address];
  };
  // The first payload sits at offset 0, so its directory entry is 0, just like an unused one. Only
  // the first zero is therefore followed.
  bool firstZero = true;
  for (uint32_t i = 0; i < 64; i++) {
    uint32_t entry = read(kDirectory + 2 * i) | (read(kDirectory + 2 * i + 1) << 8);
    if (entry == 0 && !firstZero) {
      continue;
    }
    if (entry == 0) {
      firstZero = false;
    }
    // An entry may be an offset into the payload area or a full address: 0x40 and 0x1C40 both lead
    // to 0x1C40.
    uint32_t p = entry < kPayloadArea ? entry + kPayloadArea : entry;
    if (read(p + 2) != 0x2A) {
      continue;
    }
    d.payloads.push_back(p);
    uint16_t bpId = static_cast<uint16_t>(((read(p + 5) & 3) << 8) | read(p + 6));
    // The byte at p + 3 counts in units of 8, so a value of 1 puts the block at p + 9.
    uint32_t block = p + 8 * read(p + 3) + 1;
    uint8_t length = read(block);
    // Marks the whole block as touched, because the element walk below indexes cpld directly and
    // records nothing.
    for (uint32_t k = 1; k < length; k++) {
      read(block + k);
    }
    uint32_t position = block + 2;
    for (uint8_t n = 0; n < cpld[block + 1]; n++) {
      if (cpld[position] == 2) {
        d.bpIdOfBay[cpld[position + 2]] = bpId;
      }
      // Elements carry their own length, so types other than 2 are stepped over.
      position += cpld[position + 1];
    }
  }
  return d;
}

TEST(Cpld, BackplanesBecomePayloadsOfTheDirectory) {
  std::vector<uint8_t> cpld = LoadCpld(R"({ "backplanes": [ { "bpId": "0x325", "bays": [0, 1] },
                                                            { "bpId": 293, "bays": [2] },
                                                            { "bpId": "0x3FF", "bays": [5, 6, 7] } ] })");
  Decoded d = Decode(cpld);
  EXPECT_EQ(d.payloads, (std::vector<uint32_t>{kPayloadArea, kPayloadArea + 0x40, kPayloadArea + 0x80}));
  EXPECT_EQ(d.bpIdOfBay, (std::map<uint8_t, uint16_t>{{0, 0x325}, {1, 0x325}, {2, 293}, {5, 0x3FF}, {6, 0x3FF}, {7, 0x3FF}}));
  // Entry i holds the payload's offset 0x40 * i; entries no backplane fills read 0.
  for (uint32_t i = 0; i < 64; i++) {
    uint32_t entry = cpld[kDirectory + 2 * i] | (cpld[kDirectory + 2 * i + 1] << 8);
    EXPECT_EQ(entry, i < 3 ? 0x40 * i : 0) << "directory entry " << i;
  }
  for (uint32_t address = 0; address < host::kCpldRegisterCount; address++) {
    if (!d.touched.count(address)) {
      EXPECT_EQ(cpld[address], 0xFF) << "register 0x" << std::hex << address;
    }
  }
}

// Address 0x1A12 is directory entry 1, here given the full address 0x1C40. The bytes from 0x1C42
// supply the 0x2A marker, ID 0x225 from 02 and 25, and a block at 0x1C49 with one element for bay
// 4. The described backplane for bay 3 survives beside it.
TEST(Cpld, BytesGoOverTheLayout) {
  std::vector<uint8_t> cpld = LoadCpld(R"({ "backplanes": [ { "bpId": 1, "bays": [3] } ],
                                            "bytes": { "0x1A12": "40 1c", "0x1C42": "2a 01 ff 02 25 ff ff 05 01 02 03 04" } })");
  Decoded d = Decode(cpld);
  EXPECT_EQ(d.payloads, (std::vector<uint32_t>{kPayloadArea, kPayloadArea + 0x40}));
  EXPECT_EQ(d.bpIdOfBay, (std::map<uint8_t, uint16_t>{{3, 1}, {4, 0x225}}));
}

TEST(Cpld, AbsentOrBytesOnly) {
  std::vector<uint8_t> absent = LoadCpld("");
  EXPECT_EQ(std::count(absent.begin(), absent.end(), 0xFF), static_cast<long>(host::kCpldRegisterCount));
  std::vector<uint8_t> bytesOnly = LoadCpld(R"({ "bytes": { "0x10": "01" } })");
  EXPECT_EQ(bytesOnly[0x10], 0x01);
  // Once a cpld key exists, the directory reads 0 even without backplanes; only with the key
  // absent is it 0xFF.
  for (uint32_t address = kDirectory; address < kDirectory + 128; address++) {
    EXPECT_EQ(bytesOnly[address], 0) << std::hex << address;
  }
  EXPECT_EQ(std::count(bytesOnly.begin(), bytesOnly.end(), 0xFF), static_cast<long>(host::kCpldRegisterCount - 128 - 1));
}

}  // namespace
