#
# The storage-mapping handler module of the BMC simulator. Its symbols from
# the simulator resolve when the simulator loads it, so nothing is linked.
#
find_path(OPENIPMI_INCLUDE_DIR OpenIPMI/mcserv.h)
if(OPENIPMI_INCLUDE_DIR)
  add_library(StorageMappingHandler MODULE ${CMAKE_CURRENT_LIST_DIR}/StorageMappingHandler.cpp)
  target_include_directories(StorageMappingHandler PRIVATE ${OPENIPMI_INCLUDE_DIR})
  target_compile_options(StorageMappingHandler PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(StorageMappingHandler PROPERTIES PREFIX "")
else()
  message(STATUS "OpenIPMI headers not found (libopenipmi-dev): no BMC handler module, no QEMU test")
endif()
