#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Installs the Debian packages the build needs, when any is missing.
# As root it runs apt-get; otherwise it names what to install and fails.
set -eu
missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
