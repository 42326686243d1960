# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# libFuzzer harnesses, one per input family, their seed corpora written at
# build time from the scenario files, and the test that the harnesses' reused
# image behaves as a fresh load. Included by cmake/Fuzz.cmake at the end of
# the top-level directory, so every target it links is known.
#
set(OSKAN_FUZZ_SOURCE_DIR ${CMAKE_SOURCE_DIR}/Tests/Fuzz)

# Coverage instrumentation for the code inside the driver image, the image's
# copy of MdePkg's library instances included; the platform's own copy
# (MdePkgHostLibraries, which formats the image's debug lines) has none, as
# the rest of the platform.
foreach(target OskanSetBayAndSlotDxe NvmeLib CpldLib IpmiStorageMappingLib PlatformSettingLib
        MdePkgLibraries MdePkgDriverEntryPoint)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()
# MdePkg's formatter and string functions compare format characters and
# string ends, which tell the fuzzer nothing about its input: they keep their
# edge counters but not the comparison callbacks, which took about half of a
# driver harness's time in the device-path texts of its debug lines. Its
# copies and fills compare only lengths and addresses (CompareMem keeps its
# callbacks: what it compares is the input).
set_source_files_properties(
  ${OSKAN_MDEPKG}/Library/BasePrintLib/PrintLib.c ${OSKAN_MDEPKG}/Library/BasePrintLib/PrintLibInternal.c
  ${OSKAN_MDEPKG}/Library/BaseLib/String.c ${OSKAN_MDEPKG}/Library/BaseLib/SafeString.c
  ${OSKAN_MDEPKG}/Library/BaseMemoryLib/CopyMem.c ${OSKAN_MDEPKG}/Library/BaseMemoryLib/CopyMemWrapper.c
  ${OSKAN_MDEPKG}/Library/BaseMemoryLib/SetMem.c ${OSKAN_MDEPKG}/Library/BaseMemoryLib/SetMemWrapper.c
  ${OSKAN_MDEPKG}/Library/BaseMemoryLib/ZeroMemWrapper.c
  PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
# So do CpldLib's register reads: they compare addresses and bit widths,
# never a register's value, and every decode goes through them for each
# byte it reads.
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/Library/CpldLib/CpldRegisterAccess.cpp
  TARGET_DIRECTORY CpldLib PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
set(FUZZ_SUPPORT_SOURCES
  FuzzDriver.cpp ImageSnapshot.cpp FamilyList.cpp
  PciConfigFamily.cpp DpiPci2Family.cpp NvmeListFamily.cpp CpldFamily.cpp BmcFamily.cpp SettingFamily.cpp)
list(TRANSFORM FUZZ_SUPPORT_SOURCES PREPEND ${OSKAN_FUZZ_SOURCE_DIR}/)
add_library(FuzzSupport STATIC ${FUZZ_SUPPORT_SOURCES})
target_include_directories(FuzzSupport PUBLIC ${OSKAN_FUZZ_SOURCE_DIR})
target_link_libraries(FuzzSupport PUBLIC HostPlatform)
target_compile_options(FuzzSupport PRIVATE -Wall -Wextra -Wno-unused-parameter)

set(FUZZ_SEED_DIR ${CMAKE_BINARY_DIR}/fuzz-seeds)
set(FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)
# The harnesses' own board, the example boards, and the refused files of the
# command-line tests.
file(GLOB FUZZ_SCENARIO_FILES CONFIGURE_DEPENDS ${OSKAN_FUZZ_SOURCE_DIR}/*.json ${CMAKE_SOURCE_DIR}/Scenarios/*.json
  ${CMAKE_SOURCE_DIR}/Tests/Cli/*.json)
# Real config dumps, laid over the boards' ports and drives.
file(GLOB FUZZ_DUMP_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Scenarios/realdata/*.txt)

add_executable(fuzz-seeds ${OSKAN_FUZZ_SOURCE_DIR}/SeedWriter.cpp)
target_link_libraries(fuzz-seeds PRIVATE FuzzSupport)
set_target_properties(fuzz-seeds PROPERTIES ENABLE_EXPORTS ON)
add_custom_command(OUTPUT ${FUZZ_SEED_DIR}/.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FUZZ_SEED_DIR}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:fuzz-seeds> ${FUZZ_SEED_DIR} ${FUZZ_SCENARIO_FILES}
  COMMAND ${CMAKE_COMMAND} -E touch ${FUZZ_SEED_DIR}/.stamp
  DEPENDS fuzz-seeds ${FUZZ_SCENARIO_FILES} ${FUZZ_DUMP_FILES}
  COMMENT "fuzz seed corpora from the scenario files" VERBATIM)
add_custom_target(fuzz-corpora ALL DEPENDS ${FUZZ_SEED_DIR}/.stamp)

add_custom_target(fuzz-harnesses)
add_dependencies(fuzz-harnesses fuzz-corpora)

# One harness: its executable and a bounded ctest run over its corpora. The
# quarantine of freed memory and dpi-pci2's power schedule are run-fuzz.sh's
# (which says why).
# ARGN: extra libFuzzer options.
function(oskan_fuzz_harness name)
  file(MAKE_DIRECTORY ${FUZZ_CORPUS_DIR}/${name})
  add_test(NAME fuzz-${name}
    COMMAND fuzz-${name} -max_total_time=${OSKAN_FUZZ_SECONDS} -timeout=25 -rss_limit_mb=4096
            -print_final_stats=1 ${ARGN} ${FUZZ_CORPUS_DIR}/${name} ${FUZZ_SEED_DIR}/${name})
  math(EXPR limit "${OSKAN_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz-${name} PROPERTIES LABELS fuzz TIMEOUT ${limit}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  add_dependencies(fuzz-harnesses fuzz-${name})
endfunction()

function(oskan_driver_harness name family)
  add_executable(fuzz-${name} ${OSKAN_FUZZ_SOURCE_DIR}/DriverHarness.cpp)
  target_compile_definitions(fuzz-${name} PRIVATE OSKAN_FUZZ_FAMILY=${family})
  target_link_libraries(fuzz-${name} PRIVATE FuzzSupport)
  target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz-${name} PROPERTIES ENABLE_EXPORTS ON)
  oskan_fuzz_harness(${name} ${ARGN})
endfunction()

oskan_driver_harness(pci-config PciConfigFamily)
oskan_driver_harness(dpi-pci2 DpiPci2Family -entropic_scale_per_exec_time=1)
oskan_driver_harness(nvme-list NvmeListFamily)
oskan_driver_harness(cpld CpldFamily -max_len=65537 -entropic_scale_per_exec_time=1)
oskan_driver_harness(bmc BmcFamily)
oskan_driver_harness(setting SettingFamily -max_len=65537)

# The loader's own sources, compiled into the harness with coverage.
find_package(nlohmann_json 3 REQUIRED)
file(GLOB FUZZ_LOADER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Platform/Host/Scenario*.cpp)
add_executable(fuzz-scenario-loader ${OSKAN_FUZZ_SOURCE_DIR}/ScenarioLoaderHarness.cpp ${FUZZ_LOADER_SOURCES})
target_include_directories(fuzz-scenario-loader PRIVATE ${CMAKE_SOURCE_DIR}/Platform/Host/Include ${CMAKE_SOURCE_DIR}/Platform/Host)
oskan_uefi_target(fuzz-scenario-loader PRIVATE)
target_compile_definitions(fuzz-scenario-loader PRIVATE OSKAN_PLATFORM_PCI_VENDOR_ID=${PLATFORM_PCI_VENDOR_ID})
target_compile_options(fuzz-scenario-loader PRIVATE -fsanitize=fuzzer-no-link)
# The rest of the platform (status names) from its archive, as far as needed;
# MdePkg's libraries and the platform's DebugLib need each other.
target_link_libraries(fuzz-scenario-loader PRIVATE "$<LINK_GROUP:RESCAN,HostPlatformCode,MdePkgHostLibraries>")
target_link_options(fuzz-scenario-loader PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz-scenario-loader PROPERTIES ENABLE_EXPORTS ON)
oskan_fuzz_harness(scenario-loader -dict=${OSKAN_FUZZ_SOURCE_DIR}/scenario.dict)

find_package(GTest REQUIRED)
add_executable(FuzzImageTests ${OSKAN_FUZZ_SOURCE_DIR}/ImageSnapshotTest.cpp)
target_link_libraries(FuzzImageTests PRIVATE FuzzSupport GTest::gtest_main)
set_target_properties(FuzzImageTests PROPERTIES ENABLE_EXPORTS ON)
gtest_discover_tests(FuzzImageTests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS fuzz TIMEOUT 600)
add_dependencies(fuzz-harnesses FuzzImageTests)
