#!/usr/bin/env bash
# The Debian package as a user meets it: builds it, has the desktop's and
# Debian's validators check it, installs it with apt-get, starts the installed
# program as its menu entry does (as an ordinary user, under Xvfb) and sees its
# window, then purges the package and checks that none of its files is left.
# Needs root: it installs into this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-missing.sh desktop-file-utils appstream lintian xvfb xauth xdotool x11-utils

package=$(realpath "$(bash scripts/package.sh | tail -n 1)")
version=$(dpkg-deb --field "$package" Version)
work=$(mktemp -d)
home=$(mktemp -d)  # the ordinary user's home and runtime folder
installed=0
# A failed check leaves no package behind either.
cleanup() {
  ((installed == 0)) || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq disktest </dev/null >/dev/null || true
  rm -rf "$work" "$home"
}
trap cleanup EXIT
fail() { echo "test-package: $*" >&2; exit 1; }

echo "== Validators on $package"
dpkg-deb --extract "$package" "$work/root"
# One reverse-DNS id names the menu entry, the AppStream component and its file.
metainfo=$(find "$work/root/usr/share/metainfo" -name '*.metainfo.xml')
[[ $(wc -l <<<"$metainfo") == 1 && -f "$metainfo" ]] || fail "not one AppStream file: $metainfo"
id=$(basename "$metainfo" .metainfo.xml)
[[ "$id" =~ ^[a-z0-9]+(\.[a-z0-9_]+){2,}$ ]] || fail "the component id $id is not reverse-DNS"
grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the launchable is not $id.desktop"
entry_file="$work/root/usr/share/applications/$id.desktop"
[[ -f "$entry_file" ]] || fail "no menu entry $id.desktop"
# Every validator's warning fails the test, as its errors do.
# (desktop-file-validate's hints are shown: the entry is in two main categories,
# System and Utility, on purpose.)
desktop-file-validate "$entry_file" >"$work/desktop.txt" 2>&1 || { cat "$work/desktop.txt"; fail "desktop-file-validate failed"; }
cat "$work/desktop.txt"
! grep -q -E ': (error|warning): ' "$work/desktop.txt" || fail "the menu entry has errors or warnings"
# appstreamcli's status counts warnings; its pedantic hints are shown, and errors,
# warnings and remarks fail. It may go to the network: every address the metadata names must answer.
appstream_status=0
appstreamcli validate --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 || appstream_status=$?
cat "$work/appstream.txt"
grep -q 'Validation' "$work/appstream.txt" || fail "appstreamcli gave no verdict"
((appstream_status == 0)) || fail "appstreamcli validate exited with $appstream_status"
! grep -q '^[EWI]:' "$work/appstream.txt" || fail "the AppStream metadata has errors, warnings or remarks"
lintian --fail-on error,warning --allow-root "$package"
# English by default, French where the reader's language is French; the metadata says the program is French.
grep -q '^Name\[fr\]=Test de disque dur$' "$entry_file" || fail "the menu entry has no French name"
grep -q '<name xml:lang="fr">Test de disque dur</name>' "$metainfo" || fail "the AppStream metadata has no French name"
grep -q '<lang>fr</lang>' "$metainfo" || fail "the AppStream metadata does not say the program is in French"
for page in man/man1/disktest.1.gz man/fr/man1/disktest.1.gz; do
  [[ -f "$work/root/usr/share/$page" ]] || fail "no manual page $page"
done
zgrep -q '^\.SH NAME$' "$work/root/usr/share/man/man1/disktest.1.gz" || fail "the manual page in man1 is not the English one"
zgrep -q '^\.SH NOM$' "$work/root/usr/share/man/fr/man1/disktest.1.gz" || fail "the French manual page is not French"
# Qt's own dialogs are in French only with Qt's translations installed.
dpkg-deb --field "$package" Depends | grep -qw qt6-translations-l10n || fail "the package does not depend on qt6-translations-l10n"

# The polkit actions: well formed, each for the installed helper with its operation, nothing else.
policy="$work/root/usr/share/polkit-1/actions/$id.policy"
[[ -f "$policy" ]] || fail "no polkit action $id.policy"
/usr/bin/python3 - "$policy" "$id" <<'PY' || fail "the polkit actions are not as the window needs them"
import sys, xml.dom.minidom
document = xml.dom.minidom.parse(sys.argv[1])
actions = {a.getAttribute("id"): a for a in document.getElementsByTagName("action")}
expected = (("surface", "--surface", "auth_admin_keep"), ("performance", "--performances", "auth_admin_keep"),
            ("capacity", "--capacite", "auth_admin"), ("restore", "--restaurer", "auth_admin"),
            ("health", "--sante", "auth_admin_keep"), ("selftest-short", "--autotest-court", "auth_admin_keep"),
            ("selftest-long", "--autotest-long", "auth_admin_keep"))
assert len(actions) == len(expected), list(actions)
for name, option, kept in expected:
    action = actions[sys.argv[2] + "." + name]
    notes = {n.getAttribute("key"): n.firstChild.data for n in action.getElementsByTagName("annotate")}
    assert notes == {"org.freedesktop.policykit.exec.path": "/usr/libexec/disktest/disktest-helper",
                     "org.freedesktop.policykit.exec.argv1": option}, notes
    allow = action.getElementsByTagName("allow_active")[0].firstChild.data
    assert allow == kept, allow
PY
[[ -x "$work/root/usr/libexec/disktest/disktest-helper" ]] || fail "no helper at /usr/libexec/disktest/disktest-helper"
dpkg-deb --field "$package" Recommends | grep -qw pkexec || fail "the package does not recommend pkexec"

echo "== Install with apt-get"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" </dev/null
dpkg-query --listfiles disktest >"$work/files"
[[ "$(disktest --version)" == "disktest $version" ]] || fail "disktest --version says: $(disktest --version)"
[[ -f /usr/share/polkit-1/actions/$id.policy ]] || fail "the polkit action is not installed"
# What pkexec runs as root: root's, writable by root alone, and taking an operation and a device only.
helper=/usr/libexec/disktest/disktest-helper
[[ "$(stat -c '%U %a' "$helper")" == "root 755" ]] || fail "$helper is $(stat -c '%U %a' "$helper")"
helper_status=0
PKEXEC_UID=65534 "$helper" --surface /dev/null --sortie "$work/out" 2>"$work/helper.txt" || helper_status=$?
((helper_status == 2)) && [[ ! -e "$work/out" ]] && grep -q '^disktest-helper : refusé' "$work/helper.txt" ||
  fail "the installed helper took another form ($helper_status): $(cat "$work/helper.txt")"

echo "== Start it as the menu entry says, as an ordinary user, and see its window"
entry=/usr/share/applications/$id.desktop
command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUick]//g')
[[ -n "$command" ]] || fail "no Exec line in $entry"
program=$(command -v "${command%% *}") || fail "$command: not found on the PATH"
[[ "$program" == /usr/bin/disktest ]] || fail "$command starts $program, not the package's /usr/bin/disktest"
chown 65534:65534 "$home"
COMMAND=$command HOME=$home XDG_RUNTIME_DIR=$home \
  setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
    set -euo pipefail
    $COMMAND & app=$!
    trap "kill $app 2>/dev/null || true" EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Test de disque dur$" | head -n 1)
    [[ -n "$window" ]] || { echo "no window" >&2; exit 1; }
    echo "window $window: $(xdotool getwindowname "$window")"
    # The icon the window manager gets: the program'\''s own, at every size.
    icons=$(xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | sort -u | tr "\n" " ")
    echo "window icons: $icons"
    for size in 16 32 48 64 128 256; do
      [[ "$icons" == *"Icon ($size x $size)"* ]] || { echo "no $size px window icon" >&2; exit 1; }
    done
    kill $app; wait $app || true'

echo "== Purge, and nothing left"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq disktest </dev/null
installed=0
! dpkg-query --status disktest >/dev/null 2>&1 || fail "disktest is still known to dpkg"
left=0
while read -r path; do
  [[ -e "$path" ]] || continue
  # A folder stays only while another package owns it too.
  if [[ -d "$path" ]] && dpkg-query --search "$path" >/dev/null 2>&1; then continue; fi
  echo "left: $path" >&2
  left=1
done <"$work/files"
((left == 0)) || fail "files of the package were left after its purge"
echo "Package test passed: $(basename "$package") built, validated, installed, started, purged"
