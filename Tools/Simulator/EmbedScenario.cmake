# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Writes OUTPUT, a C++ source that holds the scenario file INPUT as text.
file(READ ${INPUT} text)
file(WRITE ${OUTPUT}
"// Generated at build time from Scenarios/default.json; edit that file instead.
#include \"DefaultScenario.h\"

namespace sim {

const char* const kDefaultScenario = R\"scenario(${text})scenario\";

}  // namespace sim
")
