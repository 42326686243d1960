#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Which Debian archive fetch-edk2.sh takes from a machine's apt sources: one
# case per apt setup, each a folder of source files, the asked release and the
# archive expected ("" for none).
#
# Usage: FetchArchiveTest.sh FETCH-EDK2.SH
set -euo pipefail

script=${1:?usage: FetchArchiveTest.sh FETCH-EDK2.SH}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'ID=debian\nVERSION_CODENAME=bookworm\n' > "$work/os-release"
failures=0

# check NAME SUITE EXPECTED, with the case's files already in $work/NAME/.
check() {
  local name=$1 suite=$2 expected=$3 found
  found=$(FETCH_EDK2_APT_ETC="$work/$name" FETCH_EDK2_OS_RELEASE="$work/os-release" "$script" --archive "$suite")
  if [ "$found" != "$expected" ]; then
    echo "FAIL $name: archive '$found', expected '$expected'"
    failures=$((failures + 1))
  fi
}

# put NAME FILE: the case's file, from standard input.
put() {
  mkdir -p "$work/$1/sources.list.d"
  cat > "$work/$1/$2"
}

# deb822: the security suite and a disabled stanza come first; a comment line
# inside the matching stanza does not end it.
put deb822 sources.list.d/debian.sources <<'EOF'
Types: deb
URIs: http://security.mirror.test/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: http://disabled.mirror.test/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
# the machine's release and its updates
URIs: http://mirror.test/debian
Suites: bookworm bookworm-updates
Components: main contrib
EOF
check deb822 trixie http://mirror.test/debian

# One-line entries with options; another archive's suite and a component other
# than main do not match.
put one-line sources.list <<'EOF'
deb https://other.test/apt cloud-sdk-bookworm main
deb http://contrib.mirror.test/debian bookworm contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://proxy.test:3142/debian bookworm main # proxy
EOF
check one-line trixie http://proxy.test:3142/debian

# An entry of the asked release itself serves, whatever the machine's release.
put asked-release sources.list.d/trixie.list <<'EOF'
deb-src http://trixie.mirror.test/debian trixie main
EOF
check asked-release trixie http://trixie.mirror.test/debian

# Nothing of Debian's: no archive, and the full run says what to configure.
put none sources.list.d/node.sources <<'EOF'
Types: deb
URIs: https://node.test/node_20.x
Suites: nodistro
Components: main
EOF
check none trixie ""
if message=$(FETCH_EDK2_APT_ETC="$work/none" FETCH_EDK2_OS_RELEASE="$work/os-release" \
    "$script" "$work/fetch" trixie 2>&1); then
  echo "FAIL none: fetch-edk2.sh succeeded without an archive"
  failures=$((failures + 1))
elif ! grep -q "^  Suites: bookworm$" <<< "$message" || ! grep -q "sources.list.d/debian.sources" <<< "$message"; then
  echo "FAIL none: no configuration named in: $message"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
