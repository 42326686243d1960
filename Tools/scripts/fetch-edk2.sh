#!/usr/bin/env bash
# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# Brings EDK II's source into DIR/edk2, once: Debian's `edk2` source package of
# release SUITE (default bookworm, component main) through a source list of our
# own, so the machine's apt setup stays as it is. The archive is the one the
# machine's apt already uses (the first entry of its sources.list or
# sources.list.d that serves this machine's release or SUITE, whatever mirror
# or proxy it names), asked for `deb-src` of SUITE. apt checks the package index
# against Debian's archive key and the downloaded files against the index;
# dpkg-source unpacks them and applies Debian's patches. A tree that is already
# there is reused.
#
# Usage: fetch-edk2.sh DIR [SUITE]
#        fetch-edk2.sh --archive SUITE   (prints the archive it would ask)
set -euo pipefail

# The machine's apt configuration, and its own release, which its archive
# entries name rather than SUITE (the test of the script points both elsewhere).
apt_etc=${FETCH_EDK2_APT_ETC:-/etc/apt}
os_release=${FETCH_EDK2_OS_RELEASE:-/etc/os-release}
release=$( (. "$os_release" && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)

# Prints the URI of the first enabled entry, one-line or deb822, of component
# main for this machine's release or SUITE: Debian's archive as this machine
# reaches it. Update and security suites (bookworm-updates, bookworm-security)
# and other archives do not match.
debian_archive() {
  local file
  for file in "$apt_etc"/sources.list "$apt_etc"/sources.list.d/*.list; do
    [ -r "$file" ] || continue
    # deb [options] URI SUITE COMPONENT...
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk -v a="$release" -v b="$suite" '
      ($1 == "deb" || $1 == "deb-src") && ($3 == a || $3 == b) {
        for (i = 4; i <= NF; i++) if ($i == "main") { print $2; exit }
      }'
  done
  for file in "$apt_etc"/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    # Stanzas of "Field: value" lines, apart by blank lines; comment lines go.
    sed -e '/^[[:space:]]*#/d' -e 's/#.*//' "$file" | awk -v a="$release" -v b="$suite" '
      function check() {
        if (enabled != "no" && types && main && suited && uri != "") { print uri; exit }
        types = 0; uri = ""; main = 0; suited = 0; enabled = ""
      }
      /^[ \t]*$/ { check(); next }
      {
        field = tolower($1); sub(/:$/, "", field)
        if (field == "types") { for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") types = 1 }
        else if (field == "uris") uri = $2
        else if (field == "suites") { for (i = 2; i <= NF; i++) if ($i == a || $i == b) suited = 1 }
        else if (field == "components") { for (i = 2; i <= NF; i++) if ($i == "main") main = 1 }
        else if (field == "enabled") enabled = tolower($2)
      }
      END { check() }'
  done | grep -v '^cdrom:' | head -n 1 || true
}

if [ "${1:-}" = --archive ]; then
  suite=${2:?usage: fetch-edk2.sh --archive SUITE}
  debian_archive
  exit 0
fi

dir=${1:?usage: fetch-edk2.sh DIR [SUITE]}
suite=${2:-bookworm}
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

archive=$(debian_archive)
if [ -z "$archive" ]; then
  cat >&2 <<EOF
fetch-edk2: no Debian archive in the machine's apt sources ($apt_etc/sources.list,
$apt_etc/sources.list.d/*.list and *.sources): none of their entries serves
component main of ${release:+$release or }$suite. Add the Debian mirror this
machine should use, for instance as $apt_etc/sources.list.d/debian.sources:

  Types: deb
  URIs: <the URI of your Debian mirror or proxy>
  Suites: ${release:-$suite}
  Components: main
  Signed-By: $keyring

or set EDK2_DIR to an EDK II tree of your own.
EOF
  exit 1
fi

apt_dir="$dir/apt"
download="$dir/download"
rm -rf "$tree" "$download"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$download"
cat > "$apt_dir/sources/edk2.sources" <<EOF
Types: deb-src
URIs: $archive
Suites: $suite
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

echo "fetch-edk2: Debian's edk2 source package of $suite from $archive into $tree"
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
