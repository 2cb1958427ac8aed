#!/bin/bash
# Stands in for `disktest --surface DEV --json` in the window's tests: plays
# the scenario file named by DISKTEST_STANDIN_SCENARIO, one step a line:
#   a JSON object      written to standard output as it is
#   sleep SECONDS      pauses
#   waitfile PATH      pauses until PATH exists (the test lets it go on)
#   stderr TEXT        writes TEXT on standard error
#   stoppable LINE     from now on, SIGTERM writes LINE (a summary) and exits 0
#   deaf               from now on, SIGTERM is ignored (a root child the user cannot signal)
#   forever LINE       writes LINE every 0.1 s until the process ends
#   exit CODE          ends with CODE
# It notes its pid and its arguments in DISKTEST_STANDIN_NOTES.
# Like the program, a write to a closed pipe fails rather than ending it at once.
# A read of the health (`--sante DEV --json`, which the scan's and the probe's
# windows make beside their run) plays DISKTEST_STANDIN_HEALTH instead, a
# scenario too (tests/gui/health/); without it the stand-in ends at once with
# no health data (exit 2), noting nothing. A self-test (`--autotest`) plays the scenario.
trap '' PIPE
scenario=$DISKTEST_STANDIN_SCENARIO
if [[ "${1:-}" == --sante && " $* " != *" --autotest "* ]]; then
  [[ -n "${DISKTEST_STANDIN_HEALTH:-}" ]] || exit 2
  scenario=$DISKTEST_STANDIN_HEALTH
fi
echo "pid $$" >>"$DISKTEST_STANDIN_NOTES"
echo "args $*" >>"$DISKTEST_STANDIN_NOTES"
while IFS= read -r step; do
  case "$step" in
    '{'*) printf '%s\n' "$step" ;;
    sleep\ *) sleep "${step#sleep }" & wait $! ;;  # in the background, so that a trap runs at once
    waitfile\ *) while [[ ! -e "${step#waitfile }" ]]; do sleep 0.02; done ;;
    stderr\ *) printf '%s\n' "${step#stderr }" >&2 ;;
    stoppable\ *) summary=${step#stoppable }; trap 'printf "%s\n" "$summary"; exit 0' TERM ;;
    deaf) trap '' TERM ;;
    forever\ *) while true; do printf '%s\n' "${step#forever }" || exit 141; sleep 0.1 & wait $!; done ;;
    exit\ *) exit "${step#exit }" ;;
  esac
done <"$scenario"
