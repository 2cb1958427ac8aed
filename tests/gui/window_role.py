"""Waits, through the accessibility bus, for the program's main window and
checks that it is announced as a frame named "Test de disque dur"."""
import sys
import time

import pyatspi

TITLE = "Test de disque dur"


def top_levels():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for child in app:
            if child is not None:
                yield app, child


def main():
    seen = set()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for app, window in top_levels():
            role = window.getRoleName()
            seen.add("%s: %s %r" % (app.name, role, window.name))
            if window.getRole() == pyatspi.ROLE_FRAME and window.name == TITLE:
                print("main window: %s %r" % (role, window.name))
                return
        time.sleep(0.2)
    sys.exit("no frame named %r within 60 s; top-level objects seen: %s" % (TITLE, sorted(seen) or "none"))


main()
