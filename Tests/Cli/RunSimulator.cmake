# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Runs bayslot-sim as a user would and checks what the user gets.
#   SIM       the executable
#   ARGS      its arguments (a ;-list)
#   EXIT      the exit status expected
#   EXPECT    a regular expression the combined output must match (optional)
#   JSON      ON: standard output must parse as one JSON object with a "steps" array
execute_process(COMMAND ${SIM} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}\n${out}\n${err}")
endif()
if(DEFINED EXPECT AND NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "output does not match '${EXPECT}':\n${out}\n${err}")
endif()
if(JSON)
  string(JSON kind ERROR_VARIABLE bad TYPE "${out}" steps)
  if(bad OR NOT kind STREQUAL "ARRAY")
    message(FATAL_ERROR "standard output is not a trace: ${bad}\n${out}")
  endif()
endif()
