#
# Compiles every driver, library and UEFI-layer source, and every header of
# Include/ and Uefi/Include, for the firmware target with no system or
# standard library header on the include path. Part of the default build, so
# `make test` fails as soon as host-only code creeps into firmware code.
#
find_program(OSKAN_FIRMWARE_CXX NAMES clang++ clang++-14 REQUIRED)

set(OSKAN_FIRMWARE_FLAGS
  -target x86_64-unknown-windows -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdinc
  -mno-red-zone -fno-stack-protector -fno-threadsafe-statics -Wall -Werror -Wno-unused-parameter
  -I${CMAKE_SOURCE_DIR}/Uefi/Include -I${CMAKE_SOURCE_DIR}/Include
  -DPLATFORM_PCI_VENDOR_ID=${PLATFORM_PCI_VENDOR_ID}
  -DPCD_PCI_EXPRESS_BASE_ADDRESS=${PCD_PCI_EXPRESS_BASE_ADDRESS})

file(GLOB_RECURSE OSKAN_FIRMWARE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Feature/*.cpp
  ${CMAKE_SOURCE_DIR}/Library/*.cpp
  ${CMAKE_SOURCE_DIR}/Uefi/Library/*.cpp)
file(GLOB_RECURSE OSKAN_FIRMWARE_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/Feature/*.h
  ${CMAKE_SOURCE_DIR}/Include/*.h
  ${CMAKE_SOURCE_DIR}/Uefi/Include/*.h)

set(OSKAN_FIRMWARE_OUTPUTS)
foreach(src IN LISTS OSKAN_FIRMWARE_SOURCES OSKAN_FIRMWARE_HEADERS)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  set(out ${CMAKE_BINARY_DIR}/firmware-check/${rel}.obj)
  if(src MATCHES "\\.h$")
    set(mode -fsyntax-only -x c++)
    set(stamp ${out}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/firmware-check
      COMMAND ${OSKAN_FIRMWARE_CXX} ${OSKAN_FIRMWARE_FLAGS} ${mode} ${src}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${src} ${OSKAN_FIRMWARE_HEADERS}
      COMMENT "firmware flags: ${rel}" VERBATIM)
    list(APPEND OSKAN_FIRMWARE_OUTPUTS ${stamp})
  else()
    get_filename_component(dir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${OSKAN_FIRMWARE_CXX} ${OSKAN_FIRMWARE_FLAGS} -c ${src} -o ${out}
      DEPENDS ${src} ${OSKAN_FIRMWARE_HEADERS}
      COMMENT "firmware flags: ${rel}" VERBATIM)
    list(APPEND OSKAN_FIRMWARE_OUTPUTS ${out})
  endif()
endforeach()
add_custom_target(firmware-check ALL DEPENDS ${OSKAN_FIRMWARE_OUTPUTS})

# The firmware images for the QEMU board and their integration test.
include(${CMAKE_SOURCE_DIR}/cmake/FirmwareImage.cmake)
