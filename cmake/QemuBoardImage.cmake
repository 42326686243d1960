#
# A second host image of the driver, built with the QEMU board's PCD values:
# `bayslot-sim compare` runs the simulator on it, so that both runs of a board
# use the same PcdPlatformPciVendorId. The value is read from the QEMU board's
# DSC lines (Tools/Edk2/QemuBoard.dsc.inc), where the firmware build gets it.
# The libraries are the host build's: they use none of these PCDs.
#
set(OSKAN_QEMU_BOARD_DSC ${CMAKE_SOURCE_DIR}/Tools/Edk2/QemuBoard.dsc.inc)
file(STRINGS ${OSKAN_QEMU_BOARD_DSC} qemu_vendor_line REGEX "PcdPlatformPciVendorId\\|")
if(NOT qemu_vendor_line MATCHES "PcdPlatformPciVendorId\\|(0x[0-9A-Fa-f]+)")
  message(FATAL_ERROR "${OSKAN_QEMU_BOARD_DSC} sets no PcdPlatformPciVendorId")
endif()
set(OSKAN_QEMU_PLATFORM_PCI_VENDOR_ID ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSKAN_QEMU_BOARD_DSC})

set(qemu_autogen ${OSKAN_HOST_AUTOGEN_DIR}/OskanSetBayAndSlotDxeQemuBoard)
file(GLOB qemu_driver_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Feature/OskanSetBayAndSlotDxe/*.cpp)
string(REPLACE ";" "," qemu_sources "${qemu_driver_sources}")
# A later --pcd value wins over the host build's.
oskan_host_autogen(${qemu_autogen}
  --module=${OSKAN_DRIVER_INF} --sources=${OSKAN_DRIVER_INF}=${qemu_sources}
  ${OSKAN_LIBRARY_INFS} ${OSKAN_MDEPKG_LIBRARY_INFS}
  --inf=${OSKAN_MDEPKG}/Library/UefiDriverEntryPoint/UefiDriverEntryPoint.inf
  --pcd=PcdPlatformPciVendorId=${OSKAN_QEMU_PLATFORM_PCI_VENDOR_ID})

add_library(OskanSetBayAndSlotDxeQemuBoard MODULE ${qemu_driver_sources} ${qemu_autogen}/AutoGen.c)
oskan_uefi_target(OskanSetBayAndSlotDxeQemuBoard PUBLIC)
oskan_force_autogen(OskanSetBayAndSlotDxeQemuBoard ${qemu_autogen})
target_compile_options(OskanSetBayAndSlotDxeQemuBoard PRIVATE
  ${OSKAN_FREESTANDING_FLAGS} ${OSKAN_PREFIX_MAP} -Wall -Wextra -Wno-unused-parameter)
set_target_properties(OskanSetBayAndSlotDxeQemuBoard PROPERTIES CXX_STANDARD 17 PREFIX "" SUFFIX ".so")
target_link_libraries(OskanSetBayAndSlotDxeQemuBoard PRIVATE
  -Wl,--whole-archive NvmeLib CpldLib IpmiStorageMappingLib PlatformSettingLib -Wl,--no-whole-archive
  MdePkgDriverEntryPoint MdePkgLibraries)
target_link_options(OskanSetBayAndSlotDxeQemuBoard PRIVATE
  -nostdlib
  -Wl,--undefined=_ModuleEntryPoint
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/Feature/OskanSetBayAndSlotDxe/HostImage.map)
