"""Checks, through the accessibility bus and the screen itself, the program's
main window as it shows on a real (virtual) screen of 1280x800:
  names     the tool bar shows each of its buttons, none behind its "››"
            overflow; the bars and the error list have French names;
  scale     at QT_SCALE_FACTOR=2, the window lies inside the screen and every
            part of it can be scrolled into view, the error list and the
            status bar included;
  chevron   under a dark palette, with captions too large for the bar, the
            "››" button stands out from the bar's ground (contrast >= 4.5).
Polls for each state; never waits a fixed time."""
import subprocess
import sys
import tempfile
import time

import pyatspi

TITLE = "Test de disque dur"
SCREEN = (1280, 800)
TOOL_CAPTIONS = ["Tester un disque ...", "Arrêter le test", "Tester la surface ...", "Sonder la capacité ...",
                 "Santé du disque ..."]


def poll(what, probe, seconds=60):
    deadline = time.monotonic() + seconds
    while True:
        found = probe()
        if found:
            return found
        if time.monotonic() > deadline:
            sys.exit("not seen within %d s: %s" % (seconds, what))
        time.sleep(0.1)


def main_window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for window in app:
            if window is not None and window.getRole() == pyatspi.ROLE_FRAME and window.name == TITLE:
                return window
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def one(window, role, name=None):
    for node in descendants(window):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def check_names():
    window = poll("the main window", main_window)
    for role, name in ((pyatspi.ROLE_MENU_BAR, "Barre de menus"), (pyatspi.ROLE_TOOL_BAR, "Barre d'outils"),
                       (pyatspi.ROLE_LIST, "Erreurs et messages")):
        poll("a control named %r" % name, lambda: one(window, role, name))
    bar = one(window, pyatspi.ROLE_TOOL_BAR, "Barre d'outils")
    buttons = poll("the tool bar's buttons",
                   lambda: [b for b in bar if b is not None and showing(b)] or None)
    names = sorted(b.name for b in buttons)
    if names != sorted(TOOL_CAPTIONS):
        sys.exit("buttons shown on the tool bar: %r; expected %r (no overflow)" % (names, TOOL_CAPTIONS))
    for button in buttons:
        if not inside(extents(button), extents(bar)):
            sys.exit("%r at %r lies outside the tool bar at %r" % (button.name, extents(button), extents(bar)))
    print("tool bar: %s; bars and error list named in French" % ", ".join(names))


def window_geometry():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def check_scale():
    window = poll("the main window", main_window)
    geometry = poll("the main window on the X server", window_geometry)
    if not inside(geometry, (0, 0) + SCREEN):
        sys.exit("the window at %r runs off the %dx%d screen" % ((geometry,) + SCREEN))
    # The reader's coordinates may be the window's own pixels: measured against the X server's.
    ratio = geometry[2] / extents(window)[2]
    screen = (0, 0, round(SCREEN[0] / ratio), round(SCREEN[1] / ratio))
    bars = poll("scroll bars", lambda: [b for b in descendants(window)
                                        if b.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(b)
                                        and b.queryValue().maximumValue > 0] or None)
    controls = {"the menu bar": lambda: one(window, pyatspi.ROLE_MENU_BAR, "Barre de menus"),
                "the error list": lambda: one(window, pyatspi.ROLE_LIST, "Erreurs et messages"),
                "the status bar": lambda: one(window, pyatspi.ROLE_STATUS_BAR)}
    # Each corner of each control, and the scroll bars' ends, each bar at one end or the other.
    missing = {(name, corner) for name in controls for corner in ("top-left", "bottom-right")}
    for ends in range(1 << len(bars)):
        wanted = {}
        for index, bar in enumerate(bars):
            value = bar.queryValue()
            wanted[index] = value.maximumValue if ends >> index & 1 else value.minimumValue
            value.currentValue = wanted[index]
        # Scrolled once the content has moved by the bars' values: the menu bar starts at its corner.
        shift = [0, 0]
        for index, bar in enumerate(bars):
            _, _, width, height = extents(bar)
            shift[0 if width > height else 1] = round(wanted[index])  # a bar lies along the side it scrolls
        view = extents(window)
        menu_bar = controls["the menu bar"]
        poll("the content scrolled by %r" % shift,
             lambda: extents(menu_bar())[:2] == (view[0] - shift[0], view[1] - shift[1]), seconds=10)
        for name, find in controls.items():
            x, y, w, h = extents(poll(name, find))
            for corner, point in (("top-left", (x, y, 1, 1)), ("bottom-right", (x + w - 1, y + h - 1, 1, 1))):
                if inside(point, view) and inside(point, screen):
                    missing.discard((name, corner))
    if missing:
        sys.exit("out of reach at every scroll position: %s" % sorted(missing))
    print("window %r inside the screen; %d scroll bar(s) bring every part into view" % (geometry, len(bars)))


def luminance(rgb):
    def linear(channel):
        channel /= 255
        return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def painted(box):
    """The commonest colour of the screen's area `box` and the one that stands out most from it."""
    x, y, w, h = box
    with tempfile.NamedTemporaryFile(suffix=".png") as shot:
        subprocess.run(["import", "-window", "root", shot.name], check=True)
        text = subprocess.run(["convert", shot.name, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in text.splitlines()[1:]:
        colour = line.split("#", 1)[1][:6]
        rgb = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
        counts[rgb] = counts.get(rgb, 0) + 1
    ground = max(counts, key=counts.get)
    text_colour = max(counts, key=lambda c: contrast(c, ground))
    return ground, text_colour


def check_chevron():
    window = poll("the main window", main_window)
    bar = poll("the tool bar", lambda: one(window, pyatspi.ROLE_TOOL_BAR, "Barre d'outils"))
    chevron = poll("the tool bar's overflow button",
                   lambda: next((b for b in bar if b is not None and showing(b) and b.name not in TOOL_CAPTIONS
                                 and b.getRole() == pyatspi.ROLE_PUSH_BUTTON), None))
    ground, mark = painted(extents(chevron))
    ratio = contrast(ground, mark)
    facts = "chevron #%02x%02x%02x on #%02x%02x%02x, contrast %.2f" % (mark + ground + (ratio,))
    if luminance(ground) > 0.4:
        sys.exit("the bar's ground is not dark (%s): the dark palette was not applied" % facts)
    if ratio < 4.5:
        sys.exit(facts)
    print(facts)


{"names": check_names, "scale": check_scale, "chevron": check_chevron}[sys.argv[1]]()
