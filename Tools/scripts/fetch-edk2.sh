#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Brings EDK II's source into DIR/edk2, once: Debian's `edk2` source package
# (bookworm main) through a source list of our own, so the machine's apt setup
# stays as it is. apt checks the package index against Debian's archive key and
# the downloaded files against the index; dpkg-source unpacks them and applies
# Debian's patches. A tree that is already there is reused.
#
# Usage: fetch-edk2.sh DIR
set -euo pipefail

dir=${1:?usage: fetch-edk2.sh DIR}
# apt reads relative Dir:: paths below /etc/apt, so the folder is made absolute.
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
tree="$dir/edk2"
stamp="$tree/.fetched"

if [ -f "$stamp" ]; then
  exit 0
fi

for tool in apt-get dpkg-source; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fetch-edk2: $tool is missing (Debian packages apt and dpkg-dev)" >&2
    exit 1
  fi
done

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
if [ ! -r "$keyring" ]; then
  echo "fetch-edk2: $keyring is missing (Debian package debian-archive-keyring)" >&2
  exit 1
fi

apt_dir="$dir/apt"
download="$dir/download"
rm -rf "$tree" "$download"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$download"
cat > "$apt_dir/sources/edk2.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: $keyring
EOF

apt_options=(
  -o Dir::Etc::SourceList=/dev/null
  -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o Debug::NoLocking=true
  -o APT::Sandbox::User="$(id -un)"
)

echo "fetch-edk2: Debian's edk2 source package into $tree"
apt-get "${apt_options[@]}" -q update
(cd "$download" && apt-get "${apt_options[@]}" -q source --download-only edk2)

dsc=$(ls "$download"/edk2_*.dsc)
# The .dsc's own signature needs Debian's developer keyring, which machines
# seldom have; apt has already checked the files against the signed index, and
# dpkg-source checks them against the .dsc. Its words go to a log.
if ! dpkg-source -x "$dsc" "$tree" > "$dir/dpkg-source.log" 2>&1; then
  cat "$dir/dpkg-source.log" >&2
  exit 1
fi
# dpkg-source leaves the version in debian/changelog; keep it beside the tree.
head -n 1 "$tree/debian/changelog" > "$stamp"
rm -rf "$download" "$dir"/edk2_*.orig.tar.*
echo "fetch-edk2: $(cat "$stamp")"
