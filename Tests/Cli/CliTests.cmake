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
  EXPECT "built-in scenario: pci\\.functions\\[[0-9]+\\]\\.vendorId: QEMU's switch upstream port is 104c:8232 \\(x3130-upstream\\).*built-in scenario: cpld: nothing answers at ports 0x900-0x904 in QEMU.*--adapt rewrites it to what QEMU emulates")
oskan_cli_test(Simulator.CompareRefusesWhatAdaptCannot 2 ARGS compare --adapt
  EXPECT "built-in scenario: pci\\.functions\\[[0-9]+\\]\\.type: the QEMU board has root ports, switch upstream and downstream ports and NVMe drives")
foreach(command qemu compare)
  oskan_cli_test(Simulator.Help.${command} 0 ARGS ${command} --help EXPECT "Example")
endforeach()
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
