# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# A board compared in QEMU, then the SMBIOS table the firmware handed out
# decoded by Debian's dmidecode from the run's smbios.bin.
#   SIM     bayslot-sim
#   ARGS    the compare arguments (a ;-list), --keep KEEP among them
#   KEEP    the run directory
#   EXPECT  regular expressions (a ;-list) that dmidecode's output must match
execute_process(COMMAND ${SIM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compare: exit status ${status}\n${out}\n${err}")
endif()
find_program(DMIDECODE dmidecode PATHS /usr/sbin /sbin NO_CACHE)
if(NOT DMIDECODE)
  message(FATAL_ERROR "dmidecode is not installed (Debian package dmidecode)")
endif()
execute_process(COMMAND ${DMIDECODE} --from-dump ${KEEP}/smbios.bin -t 9
  RESULT_VARIABLE status OUTPUT_VARIABLE decoded ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dmidecode: exit status ${status}\n${err}")
endif()
foreach(expected IN LISTS EXPECT)
  if(NOT decoded MATCHES "${expected}")
    message(FATAL_ERROR "dmidecode's output does not match '${expected}':\n${decoded}")
  endif()
endforeach()
