#!/usr/bin/env bash
# smartctl.exe for the Windows package, the source of the health window there: built
# with mingw-w64 from Debian's smartmontools source package (apt-get source), never a
# prebuilt one. The sources and the build are kept in a cache folder outside the
# source tree and built again only when Debian's version changes.
#   scripts/smartctl-windows.sh [CACHE_FOLDER]
# Prints, on its last line, the folder that holds smartctl.exe and COPYING.
# Needs root (or sudo) the first time, to add a deb-src entry for bookworm when
# none is configured; works without input.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${1:-${DISKTEST_SMARTCTL_CACHE:-$PWD/build-win/smartmontools}}
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

bash scripts/install-missing.sh dpkg-dev g++-mingw-w64-x86-64-posix make

# A deb-src entry for bookworm's main component, added once: apt-get source needs the
# sources' index, which a machine set up for binaries only does not have.
has_bookworm_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] && grep -Eq '^[[:space:]]*deb-src[[:space:]].*[[:space:]]bookworm[[:space:]].*main' "$file" && return 0
  done
  # deb822: a stanza whose Types hold deb-src and whose Suites hold bookworm (Python
  # reads the stanzas; it is there for the VM bed already).
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    python3 - "$file" <<'EOF' && return 0
import sys
stanzas = open(sys.argv[1]).read().split("\n\n")
for stanza in stanzas:
    fields = {}
    for line in stanza.splitlines():
        if line.strip().startswith("#") or ":" not in line:
            continue
        key, value = line.split(":", 1)
        fields[key.strip().lower()] = value.split()
    if ("deb-src" in fields.get("types", []) and "bookworm" in fields.get("suites", [])
            and "main" in fields.get("components", []) and fields.get("enabled", ["yes"]) != ["no"]):
        sys.exit(0)
sys.exit(1)
EOF
  done
  return 1
}
if ! has_bookworm_sources; then
  echo "Adding a deb-src entry for bookworm (/etc/apt/sources.list.d/disktest-sources.sources)"
  $sudo tee /etc/apt/sources.list.d/disktest-sources.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -qq
fi

version=$(apt-cache showsrc smartmontools 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
if [[ -z "$version" ]]; then
  $sudo apt-get update -qq
  version=$(apt-cache showsrc smartmontools | sed -n 's/^Version: //p' | sort -V | tail -n 1)
fi
[[ -n "$version" ]] || { echo "smartctl-windows: no smartmontools source package is known to apt" >&2; exit 1; }

out="$cache/out"
stamp="$out/.built-from"
if [[ -f "$stamp" && $(cat "$stamp") == "$version" && -f "$out/smartctl.exe" && -f "$out/COPYING" ]]; then
  echo "smartctl.exe of smartmontools $version, from the cache"
  echo "$out"
  exit 0
fi

started=$(date +%s)
rm -rf "$cache" && mkdir -p "$cache/source"
# As root, apt hands the download to its sandbox user, who may not write into the cache.
(cd "$cache/source" && apt-get source -qq --download-only "smartmontools=$version" >/dev/null 2>&1 ||
  { chmod 777 . && apt-get source -qq --download-only "smartmontools=$version"; })
dsc=$(ls "$cache"/source/smartmontools_*.dsc)
dpkg-source --no-check -x "$dsc" "$cache/source/tree" >/dev/null
tree="$cache/source/tree"

# Statically linked, so that it needs no DLL beside it, whatever else the folder holds.
(cd "$tree" && ./configure -q --build="$(./config.guess)" --host=x86_64-w64-mingw32 \
  CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
  LDFLAGS="-static -static-libgcc -static-libstdc++" >"$cache/configure.log" 2>&1) ||
  { tail -n 30 "$cache/configure.log" >&2; exit 1; }
make -C "$tree" -j4 smartctl.exe >"$cache/make.log" 2>&1 ||
  { tail -n 30 "$cache/make.log" >&2; exit 1; }
mkdir -p "$out"
x86_64-w64-mingw32-strip -o "$out/smartctl.exe" "$tree/smartctl.exe"
cp "$tree/COPYING" "$out/COPYING"
echo "$version" >"$stamp"
echo "smartctl.exe of smartmontools $version built in $(($(date +%s) - started)) s"
echo "$out"
