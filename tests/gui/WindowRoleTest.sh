#!/usr/bin/env bash
# The main window as a screen reader meets it: the real program under Xvfb,
# with the accessibility bus; its window must be a frame named "Test de disque
# dur". Skips (status 77), saying why, where Xvfb, the session bus or pyatspi
# is missing (scripts/install-deps.sh --gui installs them).
#   WindowRoleTest.sh <program>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
skip() { echo "SKIP: $*"; exit 77; }
command -v xvfb-run >/dev/null || skip "no xvfb-run"
command -v xauth >/dev/null || skip "no xauth, which xvfb-run needs"
command -v xdotool >/dev/null || skip "no xdotool, which asks the display whether it answers"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no python3-pyatspi"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
# Nothing of the user's: a runtime folder, settings and a journal folder of its own (no
# interrupted probe's journal of this machine's makes the window ask about it at start).
mkdir "$runtime/journaux"
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime DISKTEST_JOURNAL_DIR=$runtime/journaux PROGRAM=$program \
  CHECK=$here/window_role.py
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- bash -c '
  set -euo pipefail
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
    { echo "SKIP: no accessibility bus (at-spi2-core)"; exit 77; }
  # The server may still be setting up when xvfb-run goes on (once, under a
  # sanitizer, the program found no display): wait until it answers.
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null || { echo "Xvfb on $DISPLAY does not answer"; exit 1; }
  "$PROGRAM" & app=$!
  trap "kill $app 2>/dev/null; wait $app 2>/dev/null || true" EXIT
  /usr/bin/python3 "$CHECK"'
