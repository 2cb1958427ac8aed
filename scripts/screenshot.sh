#!/usr/bin/env bash
# Screenshot of the main window after a successful free-space test, taken under
# Xvfb: the program is driven from the keyboard like a user would, on a small
# tmpfs mounted for the occasion (needs root), and the result is read through
# the accessibility bus.
#   scripts/screenshot.sh [program] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/disktest}")
output=$(realpath -m "${2:-docs/screenshot-main.png}")

drive=$(mktemp -d /tmp/disktest-shot-XXXXXX)
runtime=$(mktemp -d)
cleanup() { umount "$drive" 2>/dev/null || true; rmdir "$drive"; rm -rf "$runtime"; }
trap cleanup EXIT
# Large enough that the status bar shows a duration of a few tenths of a second, not 0.0 s.
mount -t tmpfs -o size=256m,mode=0755 tmpfs "$drive"
chmod 700 "$runtime"

# The settings the program remembers go to the throw-away folder too, and so does the journal
# folder (no journal of this machine's makes the window ask about it at start).
mkdir "$runtime/journaux"
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime DISKTEST_JOURNAL_DIR=$runtime/journaux PROGRAM=$program \
  OUTPUT=$output DRIVE=$drive
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- bash -c '
  set -euo pipefail
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
  "$PROGRAM" & app=$!
  trap "kill $app 2>/dev/null; wait $app 2>/dev/null || true" EXIT
  window=$(xdotool search --sync --onlyvisible --name "^Test de disque dur$" | head -1)
  xdotool windowfocus --sync "$window"
  xdotool key --window "$window" alt+f
  /usr/bin/python3 scripts/screenshot-wait.py showing "Tester l'\''espace libre ..."
  xdotool key t
  dialog=$(xdotool search --sync --onlyvisible --name "^Choix du disque$" | head -1)
  xdotool windowfocus --sync "$dialog"
  # The list shows a volume without a label under the name of its mount folder.
  xdotool type --delay 20 "$(basename "$DRIVE")"
  xdotool key Return
  /usr/bin/python3 scripts/screenshot-wait.py result
  geometry=$(xdotool getwindowgeometry --shell "$window")
  eval "$geometry"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUTPUT"
'
echo "$output"
