# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The storage-mapping handler module of the BMC simulator. Its symbols from
# the simulator resolve when the simulator loads it, so nothing is linked.
#
# The simulator is not built with sanitizers, so neither is its module: the
# sanitizer build, which runs no QEMU test, leaves it out.
find_path(OPENIPMI_INCLUDE_DIR OpenIPMI/mcserv.h)
if(OPENIPMI_INCLUDE_DIR AND NOT OSKAN_SANITIZE)
  add_library(StorageMappingHandler MODULE ${CMAKE_CURRENT_LIST_DIR}/StorageMappingHandler.cpp)
  target_include_directories(StorageMappingHandler PRIVATE ${OPENIPMI_INCLUDE_DIR})
  target_compile_options(StorageMappingHandler PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(StorageMappingHandler PROPERTIES PREFIX "")
elseif(NOT OPENIPMI_INCLUDE_DIR)
  message(STATUS "OpenIPMI headers not found (libopenipmi-dev): no BMC handler module, the QEMU test will fail")
endif()
