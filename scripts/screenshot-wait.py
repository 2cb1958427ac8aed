"""Waits, through the accessibility bus, for a state of the running program:
  showing NAME   until the control named NAME is on the screen;
  result         until the free-space test shows its result, failing unless
                 it is a success."""
import sys
import time

import pyatspi

RESULT = "Résultat du test de l'espace libre"


def find(node, name):
    if node is None:
        return None
    if node.name == name:
        return node
    for child in node:
        found = find(child, name)
        if found is not None:
            return found
    return None


def search(name):
    for app in pyatspi.Registry.getDesktop(0):
        found = find(app, name)
        if found is not None:
            return found
    return None


def showing(name):
    control = search(name)
    return control is not None and control.getState().contains(pyatspi.STATE_SHOWING)


def result():
    control = search(RESULT)
    # "Réussi — <the summary line>" once the test has ended.
    verdict = control.description.split(" — ")[0] if control is not None else ""
    if verdict not in ("Réussi", "Échec"):
        return False
    if verdict != "Réussi":
        sys.exit("the free-space test failed")
    return True


def main():
    check = (lambda: showing(sys.argv[2])) if sys.argv[1] == "showing" else result
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.1)
    sys.exit("not seen within 60 s: " + " ".join(sys.argv[1:]))


main()
