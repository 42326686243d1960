/*
  Linked into the driver images of the coverage build only: the profile
  runtime's own write is hidden inside the image, and the corpus replay, which
  keeps one image loaded for every input, asks for the profile after each.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
  SPDX-License-Identifier: BSD-2-Clause-Patent
*/
int __llvm_profile_write_file (void);

__attribute__ ((visibility ("default"))) int
OskanWriteImageProfile (
  void
  )
{
  return __llvm_profile_write_file ();
}
