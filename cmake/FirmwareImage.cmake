#
# The firmware images for the QEMU board, PE32+ files built with clang++ and
# lld-link from the same Feature/, Library/ and Uefi/Library sources as the
# host image, plus the firmware-side library classes:
#   OskanSetBayAndSlotDxe.efi  the bay/slot driver (boot-service driver)
#   QemuPlatformDxe.efi        the stand-in platform driver (boot-service driver)
#   BaySlotTestApp.efi         the test application
# The QEMU board has its own values of the two driver build settings.
#
find_program(OSKAN_FIRMWARE_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(OSKAN_FIRMWARE_LIB NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(OSKAN_FIRMWARE_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)

set(QEMU_PLATFORM_PCI_VENDOR_ID "0x0000" CACHE STRING
  "PLATFORM_PCI_VENDOR_ID of the QEMU firmware image: the subsystem vendor of QEMU's switch downstream ports")
set(QEMU_PCD_PCI_EXPRESS_BASE_ADDRESS "0xB0000000" CACHE STRING
  "ECAM base of the QEMU firmware image: where the q35 firmware places the window")

set(OSKAN_EFI_DIR ${CMAKE_BINARY_DIR}/firmware)
set(OSKAN_EFI_FLAGS
  -target x86_64-unknown-windows -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdinc
  -mno-red-zone -fno-stack-protector -mno-stack-arg-probe -fno-threadsafe-statics -Os
  -Wall -Werror -Wno-unused-parameter ${OSKAN_PREFIX_MAP}
  -I${CMAKE_SOURCE_DIR}/Uefi/Include -I${CMAKE_SOURCE_DIR}/Include -I${CMAKE_SOURCE_DIR}/Platform/Firmware/Include
  -DPLATFORM_PCI_VENDOR_ID=${QEMU_PLATFORM_PCI_VENDOR_ID}
  -DPCD_PCI_EXPRESS_BASE_ADDRESS=${QEMU_PCD_PCI_EXPRESS_BASE_ADDRESS})

file(GLOB_RECURSE OSKAN_EFI_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Feature/*.h ${CMAKE_SOURCE_DIR}/Include/*.h ${CMAKE_SOURCE_DIR}/Uefi/Include/*.h
  ${CMAKE_SOURCE_DIR}/Platform/Firmware/*.h)

# Compiles every .cpp under the given source folders; the object list goes to out_var.
function(oskan_efi_objects out_var)
  set(objects)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(src IN LISTS sources)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      set(obj ${OSKAN_EFI_DIR}/obj/${rel}.obj)
      get_filename_component(obj_dir ${obj} DIRECTORY)
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${obj_dir}
        COMMAND ${OSKAN_FIRMWARE_CXX} ${OSKAN_EFI_FLAGS} -c ${src} -o ${obj}
        DEPENDS ${src} ${OSKAN_EFI_HEADERS}
        COMMENT "efi: ${rel}" VERBATIM)
      list(APPEND objects ${obj})
    endforeach()
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# A static library of the objects under the given folders.
function(oskan_efi_library name)
  oskan_efi_objects(objects ${ARGN})
  set_property(GLOBAL APPEND PROPERTY OSKAN_EFI_LIBRARY_OBJECTS ${objects})
  add_custom_command(OUTPUT ${OSKAN_EFI_DIR}/${name}.lib
    COMMAND ${OSKAN_FIRMWARE_LIB} /out:${OSKAN_EFI_DIR}/${name}.lib ${objects}
    DEPENDS ${objects}
    COMMENT "efi library: ${name}.lib" VERBATIM)
endfunction()

# An image from the objects under the given folders and the two libraries.
function(oskan_efi_image name subsystem)
  oskan_efi_objects(objects ${ARGN})
  set(libs ${OSKAN_EFI_DIR}/UefiBaseLib.lib ${OSKAN_EFI_DIR}/FirmwarePlatformLib.lib)
  get_property(library_objects GLOBAL PROPERTY OSKAN_EFI_LIBRARY_OBJECTS)
  string(REPLACE ";" "|" checked "${objects};${library_objects}")
  add_custom_command(OUTPUT ${OSKAN_EFI_DIR}/${name}.efi
    COMMAND ${OSKAN_FIRMWARE_LINK} /nologo /subsystem:${subsystem} /entry:_ModuleEntryPoint /nodefaultlib
      /machine:x64 /opt:ref /out:${OSKAN_EFI_DIR}/${name}.efi ${objects} ${libs}
    COMMAND ${CMAKE_COMMAND} -DREADOBJ=${OSKAN_FIRMWARE_READOBJ} -DFILES=${checked}
      -P ${CMAKE_SOURCE_DIR}/cmake/FirmwareSections.cmake
    DEPENDS ${objects} ${libs} ${CMAKE_SOURCE_DIR}/cmake/FirmwareSections.cmake
    COMMENT "efi image: ${name}.efi" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY OSKAN_EFI_IMAGES ${OSKAN_EFI_DIR}/${name}.efi)
endfunction()

oskan_efi_library(UefiBaseLib Uefi/Library)
oskan_efi_library(FirmwarePlatformLib Platform/Firmware/Library)

oskan_efi_image(OskanSetBayAndSlotDxe efi_boot_service_driver Feature/OskanSetBayAndSlotDxe Library)
oskan_efi_image(QemuPlatformDxe efi_boot_service_driver Platform/Firmware/QemuPlatformDxe Platform/Firmware/ModuleGlue)
oskan_efi_image(BaySlotTestApp efi_application Platform/Firmware/BaySlotTestApp Platform/Firmware/ModuleGlue)

get_property(OSKAN_EFI_IMAGES GLOBAL PROPERTY OSKAN_EFI_IMAGES)
add_custom_target(firmware-images ALL DEPENDS ${OSKAN_EFI_IMAGES})

# The BMC simulator's handler module and the QEMU integration test.
include(${CMAKE_SOURCE_DIR}/Tools/Qemu/BmcHandler/BmcHandler.cmake)
include(${CMAKE_SOURCE_DIR}/Tests/Qemu/QemuTests.cmake)
