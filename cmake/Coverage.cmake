# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The coverage configuration (-DOSKAN_COVERAGE=ON, its own build directory):
# the driver's code (Feature/ and Library/, in both host images and in the
# test executables that link its libraries directly) carries clang's
# source-based coverage instrumentation; `make coverage` runs the host suite
# and, separately, the fuzz corpora, and reports with llvm-cov.
#
option(OSKAN_COVERAGE "Build the driver and its libraries with source-based coverage (clang)" OFF)

if(OSKAN_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSKAN_COVERAGE needs clang")
  endif()
  set(OSKAN_COVERAGE_FLAGS -fprofile-instr-generate -fcoverage-mapping)
  # Every executable and image that links carries its own profile runtime.
  add_link_options(-fprofile-instr-generate)
endif()

# Instruments a target of the driver's own code.
function(oskan_coverage_target target)
  if(OSKAN_COVERAGE)
    target_compile_options(${target} PRIVATE ${OSKAN_COVERAGE_FLAGS})
  endif()
endfunction()

# The corpus replay: the driver harnesses' support code (every source of
# Tests/Fuzz but the harness entries, the seed writer and the image test),
# built without libFuzzer, and the seed writer for corpora of its own.
function(oskan_coverage_replay)
  set(dir ${CMAKE_SOURCE_DIR}/Tests/Fuzz)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM sources ${dir}/DriverHarness.cpp ${dir}/ScenarioLoaderHarness.cpp ${dir}/SeedWriter.cpp
    ${dir}/ImageSnapshotTest.cpp ${dir}/CorpusReplay.cpp)
  add_library(FuzzReplaySupport STATIC ${sources})
  target_include_directories(FuzzReplaySupport PUBLIC ${dir})
  target_link_libraries(FuzzReplaySupport PUBLIC HostPlatform)
  add_executable(fuzz-replay ${dir}/CorpusReplay.cpp)
  target_link_libraries(fuzz-replay PRIVATE FuzzReplaySupport)
  set_target_properties(fuzz-replay PROPERTIES ENABLE_EXPORTS ON)
  add_executable(fuzz-replay-seeds ${dir}/SeedWriter.cpp)
  target_link_libraries(fuzz-replay-seeds PRIVATE FuzzReplaySupport)
  set_target_properties(fuzz-replay-seeds PROPERTIES ENABLE_EXPORTS ON)
endfunction()

if(OSKAN_COVERAGE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL oskan_coverage_replay)
endif()

# What `make coverage` reads, named by the targets that make them, so that
# Tools/scripts/coverage.sh cannot name a file the build no longer makes; the
# ctest Coverage.Inputs checks, in every build, that each one is there.
function(oskan_coverage_inputs)
  set(inputs
    "driver_image=$<TARGET_FILE:OskanSetBayAndSlotDxe>"
    "qemu_board_image=$<TARGET_FILE:OskanSetBayAndSlotDxeQemuBoard>"
    "library_tests=$<TARGET_FILE:LibraryTests>"
    "driver_unit_tests=$<TARGET_FILE:DriverUnitTests>")
  if(OSKAN_COVERAGE)
    list(APPEND inputs "fuzz_replay=$<TARGET_FILE:fuzz-replay>" "fuzz_replay_seeds=$<TARGET_FILE:fuzz-replay-seeds>")
  endif()
  list(JOIN inputs "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/coverage-inputs.sh CONTENT "${content}\n")
endfunction()
