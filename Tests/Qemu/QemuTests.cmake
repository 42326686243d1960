#
# The QEMU integration test: one ctest entry per topology of Tools/Qemu/topologies.
# Each boots the OVMF that cmake/Edk2Firmware.cmake builds, with the BMC
# simulator, and checks the run (Tests/Qemu/check_qemu_run.py), which fails
# naming any missing tool. Only the plain build, which builds the firmware,
# includes this file.
#
# Without the OpenIPMI headers there is no handler module; the test then
# fails and names what is missing instead of silently not running.
if(TARGET StorageMappingHandler)
  set(OSKAN_QEMU_HANDLER $<TARGET_FILE:StorageMappingHandler>)
else()
  set(OSKAN_QEMU_HANDLER "StorageMappingHandler.so (not built: install libopenipmi-dev and reconfigure)")
endif()
file(GLOB OSKAN_QEMU_TOPOLOGIES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Tools/Qemu/topologies/*.json)
foreach(topology IN LISTS OSKAN_QEMU_TOPOLOGIES)
  get_filename_component(name ${topology} NAME_WE)
  add_test(NAME Qemu.${name}
    COMMAND ${OSKAN_PYTHON3} ${CMAKE_SOURCE_DIR}/Tests/Qemu/check_qemu_run.py
      --topology ${topology}
      --firmware ${OSKAN_FIRMWARE_DIR}
      --handler ${OSKAN_QEMU_HANDLER}
      --out ${CMAKE_BINARY_DIR}/qemu/${name})
  set_tests_properties(Qemu.${name} PROPERTIES TIMEOUT 300 LABELS qemu)
endforeach()
