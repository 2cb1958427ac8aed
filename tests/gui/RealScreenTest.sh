#!/usr/bin/env bash
# The main window on a real (virtual) screen of 1280x800, the real program under
# Xvfb with the accessibility bus (real_screen.py tells what is checked):
#   names    at the usual scale;
#   scale    at QT_SCALE_FACTOR=2, where the window cannot fit the screen;
#   chevron  under a dark palette given by the qt6ct platform theme, with a
#            style sheet of larger captions that pushes buttons to the overflow.
# Skips (status 77), saying why, where Xvfb, the session bus or pyatspi is
# missing (scripts/install-deps.sh --gui installs them); without qt6ct only the
# dark palette's part is skipped, and said so.
#   RealScreenTest.sh <program>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
skip() { echo "SKIP: $*"; exit 77; }
command -v xvfb-run >/dev/null || skip "no xvfb-run"
command -v xauth >/dev/null || skip "no xauth, which xvfb-run needs"
command -v xdotool >/dev/null || skip "no xdotool"
command -v import >/dev/null && command -v convert >/dev/null || skip "no imagemagick, which reads the screen"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no python3-pyatspi"

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
# Nothing of the user's: a runtime folder, settings and a journal folder of its own.
mkdir -p "$runtime/journaux" "$runtime/qt6ct"
theme=""
if [[ -f /usr/share/qt6ct/colors/darker.conf ]] && compgen -G "/usr/lib/*/qt6/plugins/platformthemes/libqt6ct.so" >/dev/null; then
  theme=qt6ct
  printf 'QToolBar QToolButton { font-size: 24px; }\n' >"$runtime/qt6ct/larger.qss"
  cat >"$runtime/qt6ct/qt6ct.conf" <<CONF
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion

[Interface]
stylesheets=$runtime/qt6ct/larger.qss
CONF
fi
export XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime DISKTEST_JOURNAL_DIR=$runtime/journaux PROGRAM=$program \
  CHECK=$here/real_screen.py THEME=$theme
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- bash -c '
  set -euo pipefail
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 ||
    { echo "SKIP: no accessibility bus (at-spi2-core)"; exit 77; }
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null || { echo "Xvfb on $DISPLAY does not answer"; exit 1; }
  # One run of the program, in the environment given, checked in the mode given.
  run() {
    local mode=$1; shift
    env "$@" "$PROGRAM" & local app=$!
    local rc=0
    /usr/bin/python3 "$CHECK" "$mode" || rc=$?
    kill $app 2>/dev/null; wait $app 2>/dev/null || true
    return $rc
  }
  run names QT_SCALE_FACTOR=1
  run scale QT_SCALE_FACTOR=2
  if [[ -n "$THEME" ]]; then
    run chevron QT_QPA_PLATFORMTHEME=$THEME
  else
    echo "the dark palette is not checked: no qt6ct (apt-get install qt6ct)"
  fi'
