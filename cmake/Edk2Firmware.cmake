# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The firmware, built by EDK II's own tools (Tools/Edk2/build_firmware.py) in
# the workspace edk2-firmware/ of this build tree, from the tree in EDK2_DIR:
#   1. BaseTools, copied from EDK2_DIR and built;
#   2. OVMF X64 DEBUG with GCC5, with the package's driver, the QEMU board's
#      stand-in platform driver and its test driver in the DXE firmware volume
#      (Tools/Edk2/QemuBoard.dsc.inc and .fdf.inc), what the QEMU runs boot;
#   3. the package DSC, every module of the package, with GCC5 and CLANGPDB.
# Steps 2 and 3 run again only when the package's sources, INFs, DEC or DSC,
# the generator, or OVMF's DSC and FDF change; EDK II's build then rebuilds
# what changed. Only the plain build has the firmware and the QEMU runs: the
# sanitizer and fuzz builds instrument host code.
#
if(OSKAN_SANITIZE OR OSKAN_FUZZ)
  return()
endif()

set(OSKAN_EDK2_WORKSPACE ${CMAKE_BINARY_DIR}/edk2-firmware)
# Where the QEMU runs find OVMF_CODE.fd and OVMF_VARS.fd.
set(OSKAN_FIRMWARE_DIR ${OSKAN_EDK2_WORKSPACE}/Build/OvmfX64/DEBUG_GCC5/FV)

file(GLOB_RECURSE OSKAN_FIRMWARE_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Feature/*.cpp ${CMAKE_SOURCE_DIR}/Feature/*.h ${CMAKE_SOURCE_DIR}/Feature/*.inf
  ${CMAKE_SOURCE_DIR}/Library/*.cpp ${CMAKE_SOURCE_DIR}/Library/*.h ${CMAKE_SOURCE_DIR}/Library/*.inf
  ${CMAKE_SOURCE_DIR}/Include/*.h
  ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.c ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.cpp ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.h
  ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.inf
  ${CMAKE_SOURCE_DIR}/Tools/Edk2/*.py ${CMAKE_SOURCE_DIR}/Tools/Edk2/*.inc)
list(APPEND OSKAN_FIRMWARE_INPUTS
  ${CMAKE_SOURCE_DIR}/OskanSetBayAndSlotPkg.dec ${CMAKE_SOURCE_DIR}/OskanSetBayAndSlotPkg.dsc)

set(OSKAN_BUILD_FIRMWARE ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/Tools/Edk2/build_firmware.py
  --edk2 ${EDK2_DIR} --work ${OSKAN_EDK2_WORKSPACE} --package ${CMAKE_SOURCE_DIR} --python ${OSKAN_PYTHON3})

# Each step runs alone (the console pool): the two builds share Conf/, and
# each already uses every core.
add_custom_command(OUTPUT ${OSKAN_EDK2_WORKSPACE}/basetools.stamp
  COMMAND ${OSKAN_BUILD_FIRMWARE} basetools --stamp ${OSKAN_EDK2_WORKSPACE}/basetools.stamp
  DEPENDS ${EDK2_DIR}/BaseTools/Source/C/GNUmakefile
  COMMENT "EDK II: BaseTools" USES_TERMINAL VERBATIM)

add_custom_command(OUTPUT ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp
  BYPRODUCTS ${OSKAN_FIRMWARE_DIR}/OVMF_CODE.fd ${OSKAN_FIRMWARE_DIR}/OVMF_VARS.fd
  COMMAND ${OSKAN_BUILD_FIRMWARE} ovmf --stamp ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp
  DEPENDS ${OSKAN_EDK2_WORKSPACE}/basetools.stamp ${OSKAN_FIRMWARE_INPUTS}
    ${EDK2_DIR}/OvmfPkg/OvmfPkgX64.dsc ${EDK2_DIR}/OvmfPkg/OvmfPkgX64.fdf
  COMMENT "EDK II: OVMF X64 with the bay/slot driver" USES_TERMINAL VERBATIM)

add_custom_command(OUTPUT ${OSKAN_EDK2_WORKSPACE}/package.stamp
  COMMAND ${OSKAN_BUILD_FIRMWARE} package --toolchain GCC5 --toolchain CLANGPDB
    --stamp ${OSKAN_EDK2_WORKSPACE}/package.stamp
  DEPENDS ${OSKAN_EDK2_WORKSPACE}/basetools.stamp ${OSKAN_FIRMWARE_INPUTS}
  COMMENT "EDK II: the package DSC with GCC5 and CLANGPDB" USES_TERMINAL VERBATIM)

add_custom_target(firmware ALL
  DEPENDS ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp ${OSKAN_EDK2_WORKSPACE}/package.stamp)

# The BMC simulator's handler module and the QEMU integration test.
include(${CMAKE_SOURCE_DIR}/Tools/Qemu/BmcHandler/BmcHandler.cmake)
include(${CMAKE_SOURCE_DIR}/Tests/Qemu/QemuTests.cmake)
