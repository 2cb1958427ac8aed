#!/usr/bin/env bash
# Members carry the program's F prefix (FDevice) in the program, its tests and its
# bench: a name with a trailing underscore is the other convention creeping back.
# String literals are left out (a name in a text is no member).
#   MemberNames.sh FOLDER...   exit 0 when none is found, 1 with the places otherwise
set -uo pipefail
found=$(grep -rnE --include='*.h' --include='*.cpp' '\b[a-z][A-Za-z0-9]*_\b' "$@" |
        sed -E 's/"([^"\\]|\\.)*"//g' | grep -E ':[0-9]+:.*\b[a-z][A-Za-z0-9]*_\b')
if [[ -n $found ]]; then
  echo "names with a trailing underscore (members take the F prefix):"
  echo "$found"
  exit 1
fi
echo "no member with a trailing underscore"
