# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The QEMU comparisons: every board of Scenarios/qemu, and five boards from
# a seeded random description (Tests/Qemu/random_board.py), each run by
# `bayslot-sim compare --adapt`: booted in the OVMF that
# cmake/Edk2Firmware.cmake builds, with the BMC simulator, and run in the
# simulator on the driver image with the QEMU build's settings. A test fails
# on any difference that is not QEMU's own (the SMBIOS slot structures
# decoded by dmidecode among them, at OVMF's 2.8 and, for Scenarios/qemu,
# also at 3.5), and names what is missing (QEMU,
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
  # The same board with an SMBIOS 3.5 table: the slot structures with the
  # peer-group count, Slot Information, Physical Width, Pitch and Height.
  add_test(NAME Qemu.compare.${name}.smbios-3.5
    COMMAND $<TARGET_FILE:bayslot-sim> compare --adapt ${board} --smbios-version 3.5
      --keep ${CMAKE_BINARY_DIR}/qemu/${name}-smbios-3.5)
  set_tests_properties(Qemu.compare.${name}.smbios-3.5 PROPERTIES TIMEOUT 300 LABELS qemu)
endforeach()
# The silent BMC with the guest's clock tied to its instruction count, slow
# enough that QEMU's answer for the BMC (completion code Timeout, 4 s after the
# request) comes before the KCS transport's own waits run out, as on a busy
# machine, but on any machine; the status must be the simulator's.
add_test(NAME Qemu.compare.silent-bmc-icount
  COMMAND $<TARGET_FILE:bayslot-sim> compare --adapt ${CMAKE_SOURCE_DIR}/Scenarios/qemu/silent-bmc.json
    --keep ${CMAKE_BINARY_DIR}/qemu/silent-bmc-icount)
set_tests_properties(Qemu.compare.silent-bmc-icount PROPERTIES TIMEOUT 300 LABELS qemu
  ENVIRONMENT "BAYSLOT_QEMU_OPTIONS=-icount shift=8")
# One E3.S record (QEMU has no CPLD: the stand-in makes bay 3's record an
# E3.S bay's once the steps are done) beside U.2 ones, at SMBIOS 3.5, as
# dmidecode reads the firmware's table.
set(e3s_run ${CMAKE_BINARY_DIR}/qemu/two-root-buses-e3s)
add_test(NAME Qemu.smbios.e3s COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:bayslot-sim> -DKEEP=${e3s_run}
  "-DARGS=compare;--adapt;${CMAKE_SOURCE_DIR}/Scenarios/qemu/two-root-buses.json;--smbios-version;3.5;--e3s-bay;3;--keep;${e3s_run}"
  "-DEXPECT=SMBIOS 3\\.5\\.0 present;Designation: Bay 3 Slot 0\n\tType: (x[0-9]+ )?EDSFF E3\n\tCurrent Usage: [A-Za-z ]+\n\tLength: Short\n\tCharacteristics:\n\t\t3\\.3 V is provided\n\t\tHot-plug devices are supported\n\tBus Address: 0000:[0-9a-f]+:00\\.0\n\tData Bus Width: [0-9]+\n\tPeer Devices: 0\n\tSlot Physical Width: [^\n]+\n\tPitch: 23\\.52 mm\n\tHeight: Not applicable;Designation: Bay 1 Slot 1\n\tType: (x[0-9]+ )?PCI Express 3 SFF-8639 \\(U\\.2\\)\n\tCurrent Usage: [A-Za-z ]+\n\tLength: 2\\.5\" drive form factor\n\tID: 1\n"
  -P ${CMAKE_CURRENT_LIST_DIR}/SmbiosDecode.cmake)
set_tests_properties(Qemu.smbios.e3s PROPERTIES TIMEOUT 300 LABELS qemu)
foreach(seed IN LISTS OSKAN_QEMU_RANDOM_SEEDS)
  add_test(NAME Qemu.compare.random-${seed}
    COMMAND ${OSKAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/random_board.py --seed ${seed}
      --out ${CMAKE_BINARY_DIR}/qemu/random-${seed}.json
      --compare $<TARGET_FILE:bayslot-sim> --keep ${CMAKE_BINARY_DIR}/qemu/random-${seed})
  set_tests_properties(Qemu.compare.random-${seed} PROPERTIES TIMEOUT 300 LABELS qemu)
endforeach()
# bayslot-sim qemu as users run it: the report and the JSON trace of a board
# drawn from the firmware.
function(oskan_qemu_cli_test name)
  cmake_parse_arguments(CLI "JSON" "EXPECT" "ARGS" ${ARGN})
  add_test(NAME Qemu.${name} COMMAND ${CMAKE_COMMAND}
    -DSIM=$<TARGET_FILE:bayslot-sim> "-DARGS=${CLI_ARGS}" -DEXIT=0 "-DEXPECT=${CLI_EXPECT}" -DJSON=${CLI_JSON}
    -P ${CMAKE_SOURCE_DIR}/Tests/Cli/RunSimulator.cmake)
  set_tests_properties(Qemu.${name} PROPERTIES TIMEOUT 300 LABELS qemu)
endfunction()
oskan_qemu_cli_test(report ARGS qemu --adapt ${CMAKE_SOURCE_DIR}/Scenarios/qemu/dpi-list-legacy.json
  EXPECT "adapted pci\\.functions\\[0\\]: rp2 as QEMU's pcie-root-port: IDs 1b36:000c.*Steps \\(4\\).*BMC exchanges \\(6\\).*#2  step 1 SetPcieSsdBayAndSlotNumbersToBrovik  NetFn 0x30 command 0xD5  EFI_DEVICE_ERROR.*config reads -.*QEMU run: [0-9]+\\.[0-9] s")
oskan_qemu_cli_test(trace JSON ARGS qemu --adapt ${CMAKE_SOURCE_DIR}/Scenarios/qemu/slot-bus-map.json --json)
# Lint reads the Physical Slot Numbers the driver wrote, not QEMU's read-only
# Slot Capabilities: the two downstream ports that read back QEMU's slot 1
# are no collision, as in the simulator's run of the board.
oskan_qemu_cli_test(lint-reads-writes ARGS qemu --adapt ${CMAKE_SOURCE_DIR}/Scenarios/qemu/slot-bus-map.json
  EXPECT "\nLint \\(6 warnings\\)\n(warning: [^\n]*\\[(direct-port-not-hotplug|direct-bay-slot-unset|drive-port-without-record|switch-lock-skipped)\\]\n)+\nQEMU run")
