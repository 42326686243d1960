# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# EDK II on the host. MdePkg is the ground floor here as in firmware: every
# target that sees UEFI types compiles against MdePkg's headers, MdePkg's own
# library sources are compiled as host code, and the host image's AutoGen
# files are generated from the package's DEC and INFs (cmake/HostAutoGen.py).
# The tree comes from EDK2_DIR; `make` fetches Debian's edk2 source there.
#
set(EDK2_DIR "" CACHE PATH "EDK II source tree (MdePkg, MdeModulePkg, OvmfPkg, BaseTools)")
if(NOT EXISTS "${EDK2_DIR}/MdePkg/MdePkg.dec")
  message(FATAL_ERROR "EDK2_DIR '${EDK2_DIR}' holds no MdePkg/MdePkg.dec: run make, which fetches "
    "Debian's edk2 source package, or configure with -DEDK2_DIR=<an EDK II tree>")
endif()
set(OSKAN_MDEPKG ${EDK2_DIR}/MdePkg)
set(OSKAN_PACKAGE_DEC ${CMAKE_SOURCE_DIR}/OskanSetBayAndSlotPkg.dec)

# Debian's interpreter first: the generator needs nothing beyond its standard library.
find_program(OSKAN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(OSKAN_PYTHON3 NAMES python3 REQUIRED)

# The firmware's workspace (cmake/Edk2Firmware.cmake) and the tree's GCC tool
# chain tag, GCC or on older trees GCC5, with which it builds the OVMF that the
# QEMU runs boot.
set(OSKAN_EDK2_WORKSPACE ${CMAKE_BINARY_DIR}/edk2-firmware)
set(OSKAN_EDK2_TOOLS_DEF ${EDK2_DIR}/BaseTools/Conf/tools_def.template)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSKAN_EDK2_TOOLS_DEF})
execute_process(COMMAND ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/Tools/Edk2/build_firmware.py toolchain
    --edk2 ${EDK2_DIR} --work ${OSKAN_EDK2_WORKSPACE}
  OUTPUT_VARIABLE OSKAN_EDK2_GCC_TOOLCHAIN OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE OSKAN_TOOLCHAIN_STATUS)
if(NOT OSKAN_TOOLCHAIN_STATUS EQUAL 0)
  message(FATAL_ERROR "EDK2_DIR '${EDK2_DIR}': no GCC tool chain in ${OSKAN_EDK2_TOOLS_DEF}")
endif()
# Where the QEMU runs find OVMF_CODE.fd and OVMF_VARS.fd.
set(OSKAN_FIRMWARE_DIR ${OSKAN_EDK2_WORKSPACE}/Build/OvmfX64/DEBUG_${OSKAN_EDK2_GCC_TOOLCHAIN}/FV)

set(OSKAN_UEFI_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/Include ${OSKAN_MDEPKG}/Include ${OSKAN_MDEPKG}/Include/X64)

#
# What every translation unit that sees MdePkg's headers needs on the host:
# - two-byte wide characters, which Base.h checks, so that L"..." is CHAR16;
# - EFIAPI as the Microsoft x64 calling convention, as firmware has it, for
#   protocol members and library classes alike (VA_LIST follows EFIAPI);
# - no __pic__: X64/ProcessorBind.h would mark every later declaration
#   hidden in position-independent code, and the host image binds DebugLib,
#   PciSegmentLib, PciExpressLib and IoLib from the executable that loads it.
#
set(OSKAN_UEFI_COMPILE_OPTIONS -fshort-wchar -U__pic__)
set(OSKAN_UEFI_COMPILE_DEFINITIONS "EFIAPI=__attribute__((ms_abi))")

function(oskan_uefi_target target scope)
  target_include_directories(${target} ${scope} ${OSKAN_UEFI_INCLUDE_DIRS})
  target_compile_options(${target} ${scope} ${OSKAN_UEFI_COMPILE_OPTIONS})
  target_compile_definitions(${target} ${scope} ${OSKAN_UEFI_COMPILE_DEFINITIONS})
endfunction()

#
# The PCD values of the host build, for the PCDs the compiled INFs use:
# MdePkg's as OVMF's DSC has them for DXE drivers (OvmfPkg/OvmfPkgX64.dsc sets
# PcdMaximumLinkedListLength; the others keep MdePkg.dec's defaults), the
# package's through the CMake settings. The platform's DebugLib keeps OVMF's
# debug properties itself (Platform/Host/DebugLibrary.cpp).
#
set(OSKAN_HOST_PCDS
  PcdMaximumAsciiStringLength=1000000
  PcdMaximumUnicodeStringLength=1000000
  PcdMaximumLinkedListLength=0
  PcdMaximumDevicePathNodeCount=0
  PcdUefiLibMaxPrintBufferSize=320
  PcdPlatformPciVendorId=${PLATFORM_PCI_VENDOR_ID})
list(TRANSFORM OSKAN_HOST_PCDS PREPEND --pcd=)

set(OSKAN_HOST_AUTOGEN_DIR ${CMAKE_BINARY_DIR}/HostAutoGen)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/HostAutoGen.py)

# Writes OUT/AutoGen.h and OUT/AutoGen.c at configure time; ARGN goes to the generator.
function(oskan_host_autogen out)
  set(inputs ${OSKAN_PACKAGE_DEC} ${OSKAN_MDEPKG}/MdePkg.dec)
  foreach(arg IN LISTS ARGN)
    if(arg MATCHES "^--(inf|module)=(.*)$")
      list(APPEND inputs ${CMAKE_MATCH_2})
    endif()
  endforeach()
  execute_process(
    COMMAND ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/HostAutoGen.py
      --dec=${OSKAN_PACKAGE_DEC} --dec=${OSKAN_MDEPKG}/MdePkg.dec ${OSKAN_HOST_PCDS} ${ARGN}
      --out-h=${out}/AutoGen.h --out-c=${out}/AutoGen.c
    RESULT_VARIABLE status ERROR_VARIABLE message)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${message}")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})
endfunction()

# A target whose sources include OUT/AutoGen.h first, as EDK II's build has them.
function(oskan_force_autogen target out)
  target_include_directories(${target} PRIVATE ${out})
  target_compile_options(${target} PRIVATE "SHELL:-include ${out}/AutoGen.h")
endfunction()

#
# MdePkg's library instances, compiled as they are. Libraries whose INF the
# host build takes whole, in the order their constructors run.
#
set(OSKAN_MDEPKG_LIBRARIES
  UefiBootServicesTableLib UefiRuntimeServicesTableLib UefiLib UefiMemoryAllocationLib
  BasePrintLib BaseMemoryLib UefiDevicePathLib BaseLib)
set(OSKAN_MDEPKG_LIBRARY_INFS)
foreach(lib IN LISTS OSKAN_MDEPKG_LIBRARIES)
  list(APPEND OSKAN_MDEPKG_LIBRARY_INFS --inf=${OSKAN_MDEPKG}/Library/${lib}/${lib}.inf)
endforeach()

set(OSKAN_MDEPKG_SOURCES
  UefiBootServicesTableLib/UefiBootServicesTableLib.c
  UefiRuntimeServicesTableLib/UefiRuntimeServicesTableLib.c
  UefiMemoryAllocationLib/MemoryAllocationLib.c
  BasePrintLib/PrintLib.c BasePrintLib/PrintLibInternal.c
  UefiDevicePathLib/DevicePathUtilities.c UefiDevicePathLib/DevicePathUtilitiesDxeSmm.c
  UefiDevicePathLib/DevicePathToText.c UefiDevicePathLib/DevicePathFromText.c UefiDevicePathLib/UefiDevicePathLib.c)
# BaseMemoryLib whole (C only, no processor-specific files).
foreach(file SetMem ScanMem64Wrapper ScanMem32Wrapper ScanMem16Wrapper ScanMem8Wrapper ZeroMemWrapper
        CompareMemWrapper SetMem64Wrapper SetMem32Wrapper SetMem16Wrapper SetMemWrapper CopyMemWrapper
        IsZeroBufferWrapper MemLibGeneric MemLibGuid CopyMem)
  list(APPEND OSKAN_MDEPKG_SOURCES BaseMemoryLib/${file}.c)
endforeach()
# Of BaseLib: the strings, safe strings, bit fields and 64-bit arithmetic; of UefiLib: the
# named events. The rest reaches the processor or the console, which the host
# has not.
foreach(file String SafeString Math64 LShiftU64 RShiftU64 ARShiftU64 MultU64x32 MultU64x64 DivU64x32
        DivU64x32Remainder DivU64x64Remainder ModU64x32 Unaligned BitField SwapBytes16 SwapBytes32 SwapBytes64)
  list(APPEND OSKAN_MDEPKG_SOURCES BaseLib/${file}.c)
endforeach()
list(APPEND OSKAN_MDEPKG_SOURCES UefiLib/UefiLib.c)
list(TRANSFORM OSKAN_MDEPKG_SOURCES PREPEND ${OSKAN_MDEPKG}/Library/)

oskan_host_autogen(${OSKAN_HOST_AUTOGEN_DIR}/MdePkgLibraries ${OSKAN_MDEPKG_LIBRARY_INFS})

# Two copies of them: MdePkgLibraries is linked into the driver image,
# MdePkgHostLibraries into the simulated platform, the tools and the tests
# (the platform's DebugLib formats the image's lines with its PrintLib). The
# fuzzing configuration gives only the image's copy coverage instrumentation.
function(oskan_mdepkg_libraries target)
  add_library(${target} STATIC ${OSKAN_MDEPKG_SOURCES})
  set_target_properties(${target} PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
  oskan_uefi_target(${target} PUBLIC)
  oskan_force_autogen(${target} ${OSKAN_HOST_AUTOGEN_DIR}/MdePkgLibraries)
  target_compile_options(${target} PRIVATE -ffreestanding -nostdinc -fno-builtin -Wall ${OSKAN_PREFIX_MAP}
    ${OSKAN_HOST_UNWIND_TABLES})
  # PrintLib negates INT64_MIN when it formats it with %ld; the text is right.
  if(OSKAN_SANITIZE OR OSKAN_FUZZ)
    target_compile_options(${target} PRIVATE
      -fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/cmake/MdePkgSanitizer.ignorelist)
  endif()
endfunction()
oskan_mdepkg_libraries(MdePkgLibraries)
oskan_mdepkg_libraries(MdePkgHostLibraries)

# The entry glue of a DXE driver image.
add_library(MdePkgDriverEntryPoint STATIC ${OSKAN_MDEPKG}/Library/UefiDriverEntryPoint/DriverEntryPoint.c)
oskan_uefi_target(MdePkgDriverEntryPoint PUBLIC)
oskan_force_autogen(MdePkgDriverEntryPoint ${OSKAN_HOST_AUTOGEN_DIR}/MdePkgLibraries)
target_compile_options(MdePkgDriverEntryPoint PRIVATE -ffreestanding -nostdinc -fno-builtin -Wall)
