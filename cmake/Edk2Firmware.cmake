# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The firmware, built by EDK II's own tools (Tools/Edk2/build_firmware.py) in
# the workspace edk2-firmware/ of this build tree, from the tree in EDK2_DIR:
#   1. BaseTools, built in EDK2_DIR, where they belong;
#   2. OVMF X64 DEBUG with the tree's GCC tool chain (GCC, GCC5 on older
#      trees), with the package's driver, the QEMU board's stand-in platform
#      driver and its test driver in the DXE firmware volume
#      (Tools/Edk2/QemuBoard.dsc.inc and .fdf.inc), what the QEMU runs boot;
#   3. the package DSC, every module of the package, with that GCC tool chain
#      and CLANGPDB where the tree has it.
# Each tree of OSKAN_EDK2_PACKAGE_TREES, NAME=DIR, has steps 1 and 3 in its own
# workspace edk2-firmware-NAME/, so that the package keeps building on other
# EDK II releases too.
# Steps 2 and 3 run again only when the package's sources, INFs, DEC or DSC,
# the generator, or OVMF's DSC and FDF change; EDK II's build then rebuilds
# what changed. Only the plain build has the firmware and the QEMU runs: the
# sanitizer and fuzz builds instrument host code.
#
if(OSKAN_SANITIZE OR OSKAN_FUZZ)
  return()
endif()

set(OSKAN_EDK2_PACKAGE_TREES "" CACHE STRING
  "More EDK II trees, NAME=DIR;..., on which the package DSC alone is built")

file(GLOB_RECURSE OSKAN_FIRMWARE_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Feature/*.cpp ${CMAKE_SOURCE_DIR}/Feature/*.h ${CMAKE_SOURCE_DIR}/Feature/*.inf
  ${CMAKE_SOURCE_DIR}/Library/*.cpp ${CMAKE_SOURCE_DIR}/Library/*.h ${CMAKE_SOURCE_DIR}/Library/*.inf
  ${CMAKE_SOURCE_DIR}/Include/*.h
  ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.c ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.cpp ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.h
  ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.inf
  ${CMAKE_SOURCE_DIR}/Tools/Edk2/*.py ${CMAKE_SOURCE_DIR}/Tools/Edk2/*.inc)
list(APPEND OSKAN_FIRMWARE_INPUTS
  ${CMAKE_SOURCE_DIR}/OskanSetBayAndSlotPkg.dec ${CMAKE_SOURCE_DIR}/OskanSetBayAndSlotPkg.dsc)

# Steps 1 and 3 for the tree in edk2 and the workspace in work; the stamp of
# step 3 is appended to the list in stamps. Each step runs alone (the console
# pool): the builds of a workspace share Conf/, and each already uses every core.
function(oskan_edk2_package_build edk2 work label stamps)
  set(build ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/Tools/Edk2/build_firmware.py
    --edk2 ${edk2} --work ${work} --package ${CMAKE_SOURCE_DIR} --python ${OSKAN_PYTHON3})
  # The tools live in the tree, not the workspace: a tree whose tools are
  # gone (or a build folder from before they were built there) builds them.
  add_custom_command(OUTPUT ${work}/basetools.stamp
    BYPRODUCTS ${edk2}/BaseTools/Source/C/bin/GenFw
    COMMAND ${build} basetools --stamp ${work}/basetools.stamp
    DEPENDS ${edk2}/BaseTools/Source/C/GNUmakefile
    COMMENT "EDK II${label}: BaseTools" USES_TERMINAL VERBATIM)
  add_custom_command(OUTPUT ${work}/package.stamp
    COMMAND ${build} package --stamp ${work}/package.stamp
    DEPENDS ${work}/basetools.stamp ${OSKAN_FIRMWARE_INPUTS} ${edk2}/BaseTools/Conf/tools_def.template
    COMMENT "EDK II${label}: the package DSC" USES_TERMINAL VERBATIM)
  set(${stamps} ${${stamps}} ${work}/package.stamp PARENT_SCOPE)
endfunction()

set(OSKAN_FIRMWARE_STAMPS ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp)
oskan_edk2_package_build(${EDK2_DIR} ${OSKAN_EDK2_WORKSPACE} "" OSKAN_FIRMWARE_STAMPS)

add_custom_command(OUTPUT ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp
  BYPRODUCTS ${OSKAN_FIRMWARE_DIR}/OVMF_CODE.fd ${OSKAN_FIRMWARE_DIR}/OVMF_VARS.fd
  COMMAND ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/Tools/Edk2/build_firmware.py ovmf
    --edk2 ${EDK2_DIR} --work ${OSKAN_EDK2_WORKSPACE} --package ${CMAKE_SOURCE_DIR} --python ${OSKAN_PYTHON3}
    --stamp ${OSKAN_EDK2_WORKSPACE}/ovmf.stamp
  DEPENDS ${OSKAN_EDK2_WORKSPACE}/basetools.stamp ${OSKAN_FIRMWARE_INPUTS}
    ${EDK2_DIR}/OvmfPkg/OvmfPkgX64.dsc ${EDK2_DIR}/OvmfPkg/OvmfPkgX64.fdf
  COMMENT "EDK II: OVMF X64 with the bay/slot driver" USES_TERMINAL VERBATIM)

foreach(tree IN LISTS OSKAN_EDK2_PACKAGE_TREES)
  if(NOT tree MATCHES "^([A-Za-z0-9_.-]+)=(.+)$")
    message(FATAL_ERROR "OSKAN_EDK2_PACKAGE_TREES: '${tree}' is not NAME=DIR")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(dir ${CMAKE_MATCH_2})
  if(NOT EXISTS "${dir}/MdePkg/MdePkg.dec")
    message(FATAL_ERROR "OSKAN_EDK2_PACKAGE_TREES: '${dir}' holds no MdePkg/MdePkg.dec")
  endif()
  oskan_edk2_package_build(${dir} ${CMAKE_BINARY_DIR}/edk2-firmware-${name} " ${name}" OSKAN_FIRMWARE_STAMPS)
endforeach()

add_custom_target(firmware ALL DEPENDS ${OSKAN_FIRMWARE_STAMPS})

# The BMC simulator's handler module and the QEMU integration test.
include(${CMAKE_SOURCE_DIR}/Tools/Qemu/BmcHandler/BmcHandler.cmake)
include(${CMAKE_SOURCE_DIR}/Tests/Qemu/QemuTests.cmake)
