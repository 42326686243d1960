# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# More runs of bayslot-sim as users meet it: what a refused input says, the
# report's explanations, lint's rules and the cost columns, each checked in
# the output a user reads and by the exit status.
oskan_cli_test(Simulator.ImportLspciCorruptRow 2 ARGS import-lspci ${CMAKE_CURRENT_SOURCE_DIR}/Cli/corrupt-lspci.txt
  EXPECT "corrupt-lspci\\.txt: function 0000:05:01\\.0: line 80: row 40: \"4g\" is not a two-digit hex byte")
# A note alone leaves lint's exit status at 0; the bus-range warning names the
# cause beside what it leads to.
oskan_cli_test(Simulator.LintNoteOnly 0 ARGS lint ${CMAKE_CURRENT_SOURCE_DIR}/Cli/lint-dump-note.json
  EXPECT "^note: rp0 \\(0000:80:01\\.0, from a real dump\\): the driver overwrites its Physical Slot Number 327 with 0x083 \\(bay 0 slot 3\\) and lowers its max payload from 512 to 256 bytes \\[dump-value-changed\\]\n$")
oskan_cli_test(Simulator.LintBusRange 1 ARGS lint ${CMAKE_CURRENT_SOURCE_DIR}/Cli/lint-bus-range.json
  EXPECT "rpS \\(0000:00:02\\.0\\) has bus range 0x02\\.\\.0x02 \\(subordinateBus missing or equal to secondaryBus\\), which does not hold 0x03\\.\\.0x04 of usp.*\\[bus-range-misses-child\\].*\\[switch-entry-unused\\]")
oskan_cli_test(Simulator.LintHelpListsRules 0 ARGS lint --help
  EXPECT "written-slot-collision.*drive-port-without-record.*bus-range-misses-child.*switch-lock-skipped.*dump-value-changed +a Physical Slot Number or max payload of a real dump that the driver overwrites or lowers \\(a note\\)")
# The report explains a step: failed exchanges beside a successful status,
# counted in the summary.
oskan_cli_test(Simulator.ReportMarksFailedExchanges 0 ARGS run ${CMAKE_CURRENT_SOURCE_DIR}/Cli/report-failed-exchanges.json
  EXPECT "  1  service 1, SetPcieSsdBayAndSlotNumbersToBrovik  EFI_SUCCESS  1 of 2 BMC exchanges failed \\(a failed 0x37 answer reads bay 0, slot 0\\).*Summary: 2 steps \\(0 failed\\), 2 BMC exchanges \\(1 failed\\)")
# --cost leads with the release build's time and gives both columns per step.
oskan_cli_test(Simulator.CostReleaseAndDebug 0 ARGS run --cost
  EXPECT "^Cost per step\n  Release build: [0-9]+\\.[0-9][0-9][0-9] ms modelled; debug build: [0-9]+\\.[0-9][0-9][0-9] ms, [0-9]+\\.[0-9][0-9][0-9] ms of it the serial log\n.*  step  call +cfg rd +cfg wr +CPLD io +IPMI +release +log bytes +debug\n.*  4     GetPcieSsdSlotInfoList +[0-9]+ +0 +33216 +0 +33\\.[0-9]+ ms +[0-9]+ +[0-9]+\\.[0-9]+ ms\n")
# The QEMU board: what QEMU cannot emulate is refused by key path, without a
# boot; what --adapt cannot give it either. (The runs are in Tests/Qemu.)
oskan_cli_test(Simulator.QemuRefusesByKeyPath 2 ARGS qemu
  EXPECT "built-in scenario: pci\\.functions\\[[0-9]+\\]\\.vendorId: QEMU's switch upstream port is 104c:8232 \\(x3130-upstream\\).*built-in scenario: cpld: nothing answers at ports 0x900-0x904 in QEMU.*--adapt cannot help with pci\\.functions\\[0\\]\\.type and 2 more")
# A board of registers alone, which --adapt can rewrite, is told so.
oskan_cli_test(Simulator.QemuRefusalAdaptCanMend 2 ARGS qemu ${CMAKE_SOURCE_DIR}/Scenarios/qemu/two-root-buses.json
  EXPECT "Slot Capabilities 0x003a007b.*QEMU cannot emulate this board as it is; --adapt rewrites it to what QEMU emulates\n$")
oskan_cli_test(Simulator.CompareRefusesWhatAdaptCannot 2 ARGS compare --adapt
  EXPECT "built-in scenario: pci\\.functions\\[[0-9]+\\]\\.type: the QEMU board has root ports, switch upstream and downstream ports and NVMe drives")
foreach(command qemu compare)
  oskan_cli_test(Simulator.Help.${command} 0 ARGS ${command} --help EXPECT "Example")
endforeach()
# An unknown key near a known one is named with it; one near none is not.
oskan_cli_test(Simulator.UnknownKeySuggested 2 ARGS run ${CMAKE_CURRENT_SOURCE_DIR}/Cli/unknown-key.json
  EXPECT "pci\\.functions\\[0\\]\\.hotplug: unknown key; did you mean \"hotPlug\"\\?")
oskan_cli_test(Simulator.UnknownFaultKeySuggested 2 ARGS run ${CMAKE_CURRENT_SOURCE_DIR}/Cli/unknown-fault-key.json
  EXPECT "faults\\.failCalls\\[0\\]\\.prot: unknown key; did you mean \"port\"\\?")
oskan_cli_test(Simulator.UnknownKeyFarFromAny 2 ARGS lint ${CMAKE_CURRENT_SOURCE_DIR}/Cli/unknown-far-key.json
  EXPECT "pci\\.functions\\[0\\]\\.colour: unknown key\n")
# A refusal by function number is the only line about that port (nothing of
# the buses below it), and says --adapt cannot mend it.
oskan_cli_test(Simulator.QemuRefusesFunctionNumberOnce 2 ARGS qemu ${CMAKE_CURRENT_SOURCE_DIR}/Cli/qemu-root-port-function-1.json
  EXPECT "^bayslot-sim: [^\n]*qemu-root-port-function-1\\.json: pci\\.functions\\[0\\]\\.location: the QEMU board has its root ports at function 0\nbayslot-sim: QEMU cannot emulate this board as it is, and --adapt cannot help with pci\\.functions\\[0\\]\\.location: it keeps each function's type, segment, device and function number[^\n]*\n$")
# A root bus no host bridge declares: lint names it and the host bridge its
# functions take (Simulator.LintClean is the board with one declared).
oskan_cli_test(Simulator.LintRootBusWithoutHostBridge 1 ARGS lint ${CMAKE_CURRENT_SOURCE_DIR}/Cli/lint-root-bus.json
  EXPECT "^warning: bus 0x80 of segment 0x0000 \\(rpA\\) is a root bus that no bridge leads to and no host bridge declares: its functions take host bridge hostBridge0 of bus 0x00, UID 0, so their device paths name them as if they sat on bus 0x00; give bus 0x80 a hostBridges entry \\[root-bus-without-host-bridge\\]\n$")
# Several dumps make one board, placed by the bridges' bus ranges: a switch
# port no upstream port of the dumps leads to is paired with nothing, and
# what the ranges do not place is named.
oskan_cli_test(Simulator.ImportSeveralDumps 0 ARGS import-lspci ${CMAKE_SOURCE_DIR}/Scenarios/realdata/nvme-endpoint-4k.txt
    ${CMAKE_SOURCE_DIR}/Scenarios/realdata/root-port-hotplug-4k.txt ${CMAKE_SOURCE_DIR}/Scenarios/realdata/switch-downstream-port-256.txt
    ${CMAKE_SOURCE_DIR}/Scenarios/realdata/switch-upstream-port-4k.txt
  EXPECT "//   dsp_05_01_0  dpiPci2\\.switch: none: no switch upstream port of the dump leads to bus 0x05\n// What the bridges' bus ranges do not place:\n//   dsp_05_01_0 \\(bus 0x05\\) lies in rp_00_01_1's buses 0x01\\.\\.0x0C, but no bridge of the dump has bus 0x05 as its secondary bus[^\n]*\n//   usp_07_00_0 \\(bus 0x07\\) lies in rp_00_01_1's buses 0x01\\.\\.0x0C[^\n]*\n//   usp_07_00_0's buses 0x08\\.\\.0x13 reach past rp_00_01_1's 0x01\\.\\.0x0C[^\n]*\n.*\"hostBridges\": \\[\n[^\n]*\"bus\": \"0x00\"[^\n]*\n[^\n]*\"bus\": \"0x2E\"[^\n]*\n    \\],")
# The README's first example board, as a reader copies it: lint finds
# nothing to warn about.
file(READ ${CMAKE_SOURCE_DIR}/README.md oskan_readme)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
string(FIND "${oskan_readme}" "```jsonc\n" oskan_example_start)
string(SUBSTRING "${oskan_readme}" ${oskan_example_start} -1 oskan_example)
string(REGEX REPLACE "^```jsonc\n" "" oskan_example "${oskan_example}")
string(FIND "${oskan_example}" "```" oskan_example_end)
string(SUBSTRING "${oskan_example}" 0 ${oskan_example_end} oskan_example)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/readme-example.json "${oskan_example}")
oskan_cli_test(Simulator.ReadmeExampleLintsClean 0 ARGS lint ${CMAKE_CURRENT_BINARY_DIR}/readme-example.json
  EXPECT "^no warnings\n$")
# A driver that crashes: the run ends at the step, the report names the
# signal, the faulting function and line and the frames up to the driver's
# service, the trace up to it is there, and the exit status is 3.
oskan_cli_test(Simulator.CrashReported 3 ARGS run ${CMAKE_CURRENT_SOURCE_DIR}/Cli/crash-path-text.json
  EXPECT "  1  service 3, PrepareNVMeBusToBaySlotMap +crashed +the driver died: SIGSEGV in DevPathToTextAcpi at MdePkg/Library/UefiDevicePathLib/DevicePathToText\\.c:[0-9]+\n  2  service 4, GetNVMeBaySlotMap +not run +after the crash\n.*Crash: SIGSEGV at address 0x[0-9A-F]+ in step 1 PrepareNVMeBusToBaySlotMap.*\n  #1  UefiDevicePathLibConvertDevicePathToText  MdePkg/Library/UefiDevicePathLib/DevicePathToText\\.c:[0-9]+\n.*  #[0-9]  NvmeMapDirectPortWalk  Feature/OskanSetBayAndSlotDxe/DirectPortWalk\\.cpp:[0-9]+\n.*Summary: 2 steps \\(1 failed\\)")
oskan_cli_test(Simulator.CrashInTrace 3 ARGS run --json ${CMAKE_CURRENT_SOURCE_DIR}/Cli/crash-path-text.json JSON
  EXPECT "\"crash\": {\n    \"address\": [0-9]+,\n    \"frames\": \\[\n      {\n        \"file\": \"MdePkg/Library/UefiDevicePathLib/DevicePathToText\\.c\",\n        \"function\": \"DevPathToTextAcpi\",.*\"signal\": \"SIGSEGV\",\n    \"step\": 1\n.*\"status\": \"crashed\"")
# Injected faults in the report: which were reached and how often, and
# beside the write a fault removed, that it did.
oskan_cli_test(Simulator.ReportNamesFaultEffects 0 ARGS run ${CMAKE_CURRENT_SOURCE_DIR}/Cli/fail-calls.json
  EXPECT "Injected faults \\(1\\)\n  faults\\.failCalls\\[0\\] Pci\\.Write: failed once\n.*Register writes \\(0\\)\n  port +offset +width +before +value +after\n  rpA +0x048 +1 +- +- +- +not written: removed by the faults \\(without them 0x30\\)\n")
# QEMU fails no call: a scenario that asks for one is refused by key path.
oskan_cli_test(Simulator.QemuRefusesFailCalls 2 ARGS qemu ${CMAKE_CURRENT_SOURCE_DIR}/Cli/fail-calls.json
  EXPECT "fail-calls\\.json: faults\\.failCalls\\[0\\]: the firmware run fails no Pci\\.Write call")
oskan_cli_test(Simulator.CompareRefusesFailCalls 2 ARGS compare --adapt ${CMAKE_CURRENT_SOURCE_DIR}/Cli/fail-calls.json
  EXPECT "fail-calls\\.json: faults\\.failCalls\\[0\\]: the firmware run fails no Pci\\.Write call")
