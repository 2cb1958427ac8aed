#!/usr/bin/env bash
# The real disktest.exe under Wine, on Qt's windows platform, in an X server of
# its own and a Wine desktop: driven from the keyboard like a user would, it
# runs the free-space test on drive T: (the third item of the disk dialog, after
# the computer and C:), which must end with the green tick, having made its
# temporary file on the drive and deleted it. Then saves a picture of the window.
#   scripts/windows-drive-test.sh PROGRAM.exe DRIVE_FOLDER PICTURE.png
# WINEPREFIX names a prefix whose T: is DRIVE_FOLDER (win_new_prefix in
# windows-env.sh); WINEPATH says where the DLLs are when they are not beside
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 3 ]] || { echo "usage: $0 PROGRAM.exe DRIVE_FOLDER PICTURE.png" >&2; exit 2; }
PROGRAM=$(realpath "$1") DRIVE=$2 PICTURE=$(realpath -m "$3")
export PROGRAM DRIVE PICTURE
export WORK=$(mktemp -d)
export LC_ALL=C.UTF-8  # Wine turns the program's path into a Windows one through the locale
trap 'rm -rf "$WORK"' EXIT

xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  set -euo pipefail
  unset QT_QPA_PLATFORM WINEQT_QPA_PLATFORM  # the windows platform, as on Windows
  desktop_shot() { import -window "$desk" "$WORK/desk.png"; }
  pixels() { convert "$WORK/desk.png" rgb:- | md5sum; }
  # How many pixels have exactly this colour: the tick is drawn in rgb(0,200,0),
  # the cross in rgb(200,0,0).
  count() {
    convert "$WORK/desk.png" -fill black +opaque "$1" -fill white -opaque "$1" -format "%[fx:int(mean*w*h+0.5)]" info:
  }
  # Until the picture changes (after a key), or stays the same twice (start-up).
  wait_change() {
    local before=$(pixels) i
    for ((i = 0; i < 100; i++)); do sleep 0.1; desktop_shot; [[ $(pixels) != "$before" ]] && return 0; done
    echo "the window did not change after: $1" >&2; return 1
  }
  wait_settled() {
    local last="" now i
    for ((i = 0; i < 300; i++)); do
      sleep 0.2; desktop_shot; now=$(pixels)
      [[ $now == "$last" && $(convert "$WORK/desk.png" -format "%k" info:) -gt 20 ]] && return 0
      last=$now
    done
    echo "the window was not drawn within 60 s" >&2; return 1
  }

  /usr/lib/wine/wine64 explorer /desktop=disktest,1024x768 "Z:${PROGRAM//\//\\}" </dev/null >"$WORK/program.log" 2>&1 &
  desk=$(timeout 60 xdotool search --sync --onlyvisible --name "^disktest - Wine desktop$" | head -1)
  wait_settled
  ticks_before=$(count "rgb(0,200,0)") crosses_before=$(count "rgb(200,0,0)")

  xdotool windowfocus --sync "$desk"
  xdotool key alt+f && wait_change "Alt+F (the Fichier menu)"
  xdotool key t && wait_change "T (Tester l espace libre)"
  xdotool key Down Down && wait_change "Down Down (drive T:)"
  # What happens on the drive: the temporary file made, then deleted.
  inotifywait -q -m -e create,delete --format "%e %f" "$DRIVE" >"$WORK/drive-events" & watcher=$!
  sleep 0.5  # inotifywait sets its watch before it reads events; it has no ready signal
  xdotool key Return

  verdict=""
  for ((i = 0; i < 1200; i++)); do
    [[ -n $verdict ]] && break
    sleep 0.1
    desktop_shot
    (( $(count "rgb(0,200,0)") > ticks_before + 10 )) && verdict=tick
    (( $(count "rgb(200,0,0)") > crosses_before + 10 )) && verdict=cross
  done
  echo "Result: ${verdict:-none within 120 s}"
  [[ $verdict == tick ]] || { cat "$WORK/program.log" >&2; exit 1; }
  for ((i = 0; i < 100; i++)); do [[ -z $(ls -A "$DRIVE") ]] && break; sleep 0.1; done
  kill $watcher
  echo "On the drive: $(tr "\n" " " <"$WORK/drive-events")"
  temporary=$(sed -n "s/^CREATE \(TMP.*\.tmp\)$/\1/p" "$WORK/drive-events" | head -1)
  [[ -n $temporary ]] || { echo "no temporary file was made on the drive: was T: chosen?" >&2; exit 1; }
  grep -qx "DELETE $temporary" "$WORK/drive-events" || { echo "$temporary was not deleted" >&2; exit 1; }
  [[ -z $(ls -A "$DRIVE") ]] || { echo "left on the drive: $(ls -A "$DRIVE")" >&2; exit 1; }
  # The window alone, without the desktop around it.
  convert "$WORK/desk.png" -trim +repage "$PICTURE"
'
echo "$PICTURE"
