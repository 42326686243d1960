# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The fuzzing configuration (-DOSKAN_FUZZ=ON, its own build directory): every
# host-side target, the driver image and the harnesses that load it alike, is
# built with AddressSanitizer and UndefinedBehaviorSanitizer; the driver's own
# code (the image and the libraries linked into it) also carries libFuzzer's
# coverage instrumentation, so the coverage that guides the fuzzer and that
# the runs report is the driver's, not the simulated platform's. The harnesses
# are defined in Tests/Fuzz once the rest of the build is known.
#
option(OSKAN_FUZZ "Build the libFuzzer harnesses (clang only), everything instrumented" OFF)
set(OSKAN_FUZZ_SECONDS 20 CACHE STRING "Seconds each harness runs as a ctest test")

if(OSKAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OSKAN_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/Tests/Fuzz/Harnesses.cmake)
endif()
