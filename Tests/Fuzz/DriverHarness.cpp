// Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
//
// The libFuzzer entry of a driver harness; the build picks the family.
#include "Families.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::BaseBoard();
  fuzz::PrepareImage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RunInput(fuzz::OSKAN_FUZZ_FAMILY(), data, size);
  return 0;
}
