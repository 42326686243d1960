#
# The QEMU comparisons: every board of Scenarios/qemu, and five boards from
# a seeded random description (Tests/Qemu/random_board.py), each run by
# `bayslot-sim compare --adapt`: booted in the OVMF that
# cmake/Edk2Firmware.cmake builds, with the BMC simulator, and run in the
# simulator on the driver image with the QEMU build's settings. A test fails
# on any difference that is not QEMU's own, and names what is missing (QEMU,
# the BMC simulator, its handler module) instead of silently not running.
# Only the plain build, which builds the firmware, includes this file.
#
set(OSKAN_QEMU_RANDOM_SEEDS 9 13 20 22 28)
file(GLOB OSKAN_QEMU_BOARDS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Scenarios/qemu/*.json)
foreach(board IN LISTS OSKAN_QEMU_BOARDS)
  get_filename_component(name ${board} NAME_WE)
  add_test(NAME Qemu.compare.${name}
    COMMAND $<TARGET_FILE:bayslot-sim> compare --adapt ${board} --keep ${CMAKE_BINARY_DIR}/qemu/${name})
  set_tests_properties(Qemu.compare.${name} PROPERTIES TIMEOUT 300 LABELS qemu)
endforeach()
foreach(seed IN LISTS OSKAN_QEMU_RANDOM_SEEDS)
  add_test(NAME Qemu.compare.random-${seed}
    COMMAND ${OSKAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/random_board.py --seed ${seed}
      --out ${CMAKE_BINARY_DIR}/qemu/random-${seed}.json
      --compare $<TARGET_FILE:bayslot-sim> --keep ${CMAKE_BINARY_DIR}/qemu/random-${seed})
  set_tests_properties(Qemu.compare.random-${seed} PROPERTIES TIMEOUT 300 LABELS qemu)
endforeach()
