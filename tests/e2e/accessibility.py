#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The game as a screen reader sees it: its accessible tree read through AT-SPI.

Run under with_x.sh:  accessibility.py GAME

It starts a session bus of its own (the accessibility bus and its registry are started from it
on demand, as on a desktop), starts the game with its accessibility bridge on, and reads the
windows, their roles and names, the popup menu's items, the about window's controls and the
text the log announces when a shot is written. The pointer and the keys go through xdotool, as
a user's would; the tree is only read. Exit status 0 when all holds, 1 on a failure, 77 when
pyatspi or D-Bus is not installed.
"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import time

from session_bus import bus_pid, start_session_bus

failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def wait_for(what, check, tries=200):
    """Polls check() every 50 ms, up to tries times; its last true answer or None."""
    for _ in range(tries):
        found = check()
        if found:
            return found
        pump(0.05)
    fail("timed out waiting for " + what)
    return None


EVENTS = []  # (type, source, any_data) of every event heard, in order


def pump(seconds):
    """Lets the events that have come in reach EVENTS for that long."""
    from gi.repository import GLib  # pylint: disable=import-outside-toplevel
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False)


# The captions of the popup menu's items, as the design writes them; the separators have none.
MENU = ["Начать стрельбу", "Серия", "Сложность", "Звук", "Результаты стрельбы",
        "О Программе...", "Выход"]
SUBMENUS = {"Серия": ["3 выстрела", "5 выстрелов", "10 выстрелов"],
            "Сложность": ["Новичок", "Специалист", "Профессионал "]}


def main():
    game_path = sys.argv[1]
    if importlib.util.find_spec("pyatspi") is None or shutil.which("dbus-daemon") is None:
        print("SKIP: pyatspi or dbus-daemon is not installed")
        return 77
    bus = start_session_bus()
    # Read only now: libatspi finds the accessibility bus through the session bus.
    import pyatspi  # noqa: E402  pylint: disable=import-outside-toplevel

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("NO_AT_BRIDGE", None)
    game = subprocess.Popen([game_path], env=env)
    launcher = None
    try:
        launcher = check(pyatspi, game)
    finally:
        game.terminate()
        try:
            if game.wait(10) != 0:
                fail(f"the game ended with status {game.returncode}")
        except subprocess.TimeoutExpired:
            fail("the game did not end on SIGTERM")
            game.kill()
            game.wait()
        for pid in (launcher, bus):
            if pid:
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
    if failures:
        print(len(failures), "failure(s)")
        return 1
    print("the accessible tree is as a screen reader needs it")
    return 0


def children(acc):
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def find(acc, role, name=None):
    """The first descendant with that role (and name), depth first."""
    for c in children(acc):
        if c.getRoleName() == role and (name is None or c.name == name):
            return c
        below = find(c, role, name)
        if below is not None:
            return below
    return None


def states(acc):
    return set(acc.getState().getStates())


def centre(acc, pyatspi):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def click(acc, pyatspi, button="1"):
    x, y = centre(acc, pyatspi)
    xdotool("mousemove", str(x), str(y), "sleep", "0.1", "click", button)


def focused_menu_item():
    for kind, source, _ in reversed(EVENTS):
        if kind.startswith("object:state-changed:focused") and source.getRoleName() in (
                "menu item", "check menu item", "menu"):
            return source
    return None


def open_menu(pyatspi, target):
    """Right-clicks the target until its popup menu shows (a window manager may take the first
    press on a window for itself) and moves to its first item. A popup is no window of the
    application's tree: a screen reader meets it through the item that takes the focus, and so
    does this."""
    for _ in range(10):
        del EVENTS[:]
        click(target, pyatspi, "3")
        pump(0.3)
        xdotool("key", "Down")
        for _ in range(20):
            pump(0.05)
            item = focused_menu_item()
            if item is not None:
                return item.parent
    fail("the popup menu did not open, or no item of it took the focus")
    return None


def window_of(app, role, name):
    return lambda: next((w for w in children(app) if w.getRoleName() == role and w.name == name),
                        None)


def check(pyatspi, game):
    desktop = pyatspi.Registry.getDesktop(0)

    def heard(event):
        EVENTS.append((event.type, event.source, event.any_data))

    for kind in ("object:state-changed:focused", "object:text-changed:insert"):
        pyatspi.Registry.registerEventListener(heard, kind)

    def the_app():
        for a in children(desktop):
            try:
                if a.get_process_id() == game.pid and a.childCount >= 2:
                    return a
            except Exception:  # an application going away while it is read
                pass
        return None

    app = wait_for("the game on the accessibility bus", the_app)
    launcher = bus_pid("org.a11y.Bus")
    if app is None:
        return launcher
    print("application:", app.name)
    for w in children(app):
        print("  window:", w.getRoleName(), repr(w.name))

    # The target window: a window to a screen reader, named by its caption.
    target = next((w for w in children(app) if w.name == "Мельтар "), None)
    if target is None:
        fail("no window named 'Мельтар '")
        return launcher
    if target.getRoleName() not in ("frame", "window"):
        fail(f"the target window's role is {target.getRoleName()!r}, not a window or frame")

    check_target(pyatspi, target)

    # The results window and its log: named, several lines, read-only.
    results = window_of(app, "dialog", "Результаты стрельбы")()
    log = results and find(results, "text")
    if log is None:
        fail("no results window with a text box")
    else:
        print("  log:", repr(log.name))
        if log.name != "Журнал стрельбы":
            fail(f"the log is named {log.name!r}")
        s = states(log)
        if pyatspi.STATE_MULTI_LINE not in s:
            fail("the log is not multi-line")
        if pyatspi.STATE_EDITABLE in s:
            fail("the log is editable")
        if "3 выстрела" not in log.queryText().getText(0, -1):
            fail("the log does not hold the header of a series of 3 shots")
        # Russian to a screen reader, which otherwise reads it with the desktop's voice.
        attributes = str(log.queryText().getAttributes(0)[0])
        if not re.search(r"language:\s*ru", attributes):
            fail(f"the log's text attributes give no Russian language: {attributes!r}")

    # The popup menu, opened with a right click: every item named by its caption.
    menu = open_menu(pyatspi, target)
    if menu is None:
        return launcher
    print("  menu:", menu.getRoleName(), repr(menu.name))
    items = [c for c in children(menu) if c.getRoleName() != "separator"]
    names = [c.name for c in items]
    print("  menu:", names)
    if names != MENU:
        fail(f"the menu's items are named {names}, not {MENU}")
    for item in items:
        if item.name in SUBMENUS:
            # The item holds its submenu, which holds the items.
            holder = next((c for c in children(item) if c.getRoleName() in ("popup menu", "menu")),
                          item)
            sub = [c.name for c in children(holder) if c.getRoleName() != "separator"]
            print(f"  {item.name}:", sub)
            if sub != SUBMENUS[item.name]:
                fail(f"the submenu {item.name} has the items {sub}, not {SUBMENUS[item.name]}")

    # The about window: the icon named, the e-mail line named by its label.
    about_item = next((c for c in items if c.name == "О Программе..."), None)
    if about_item is not None:
        click(about_item, pyatspi)
        about = wait_for("the about window", window_of(app, "dialog", 'О Программе "Мельтар"'))
        if about is not None:
            check_about(pyatspi, about)
            xdotool("key", "Escape")
            wait_for("the about window to close",
                     lambda: window_of(app, "dialog", 'О Программе "Мельтар"')() is None)

    if log is not None:
        check_announced_shot(pyatspi, app, target, log)
    return launcher


def descendants(acc):
    for c in children(acc):
        yield c
        yield from descendants(c)


def check_target(pyatspi, target):
    """The target window holds the named target and nothing unnamed, hidden or off its area."""
    window = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    inside = lambda e: (e.x < window.x + window.width and window.x < e.x + e.width
                        and e.y < window.y + window.height and window.y < e.y + e.height)
    seen = []
    unnamed = []  # showing and unnamed: only the client area that holds the target may be
    for acc in descendants(target):
        role, name, s = acc.getRoleName(), acc.name, states(acc)
        seen.append((role, name))
        if not name and pyatspi.STATE_SHOWING in s:
            unnamed.append(role)
        if pyatspi.STATE_SHOWING in s and not inside(
                acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)):
            fail(f"the {role} {name!r} is reported showing but lies off the target window")
        if name == "Отмена":
            fail("the hidden cancel button is in the target window's tree")
    print("  target window:", seen)
    if ("image", "Мишень") not in seen:
        fail("no image named «Мишень» in the target window")
    if len(unnamed) > 1 or unnamed and unnamed[0] not in ("panel", "filler"):
        fail(f"unnamed objects showing in the target window: {unnamed}")


def check_about(pyatspi, about):
    print("  about:", [(c.getRoleName(), c.name) for c in children(about)])
    for c in children(about):
        s = states(c)
        if pyatspi.STATE_FOCUSABLE in s and not c.name:
            fail(f"a focusable {c.getRoleName()} of the about window has no name")
    icon = find(about, "image", "Значок программы")
    if icon is None:
        fail("the about window's icon is not named")
    email = find(about, "text")
    if email is None:
        fail("no e-mail line in the about window")
        return
    print("  e-mail line:", repr(email.name), repr(email.queryText().getText(0, -1)))
    if email.name != "E-mail:":
        fail(f"the e-mail line is named {email.name!r}, not by its label")
    labels = [r.getTarget(i).name for r in email.getRelationSet()
              if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for i in range(r.getNTargets())]
    if labels != ["E-mail:"]:
        fail(f"the e-mail line is labelled by {labels}")


def check_announced_shot(pyatspi, app, target, log):
    """A shot's line reaches a screen reader as text inserted into the log."""
    menu = open_menu(pyatspi, target)
    start = menu and find(menu, "menu item", "Начать стрельбу")
    if start is None:
        fail("no item to start a series")
        return
    click(start, pyatspi)
    pump(0.5)
    before = log.queryText().characterCount
    del EVENTS[:]
    # The window jumps: a click may land beside it, so aim again until a shot is written.
    for _ in range(40):
        click(target, pyatspi)
        pump(0.3)
        if log.queryText().characterCount > before:
            break
    pump(0.5)
    text = log.queryText()
    added = text.getText(before, text.characterCount)
    click(target, pyatspi, "3")  # a right click cancels the series
    pump(0.3)
    inserted = [data for kind, source, data in EVENTS
                if kind.startswith("object:text-changed:insert") and source == log]
    print("  added to the log:", repr(added), "announced:", inserted)
    if not added:
        fail("no shot was written to the log")
    elif added not in inserted:
        fail("the shot's points were not announced as text inserted into the log")


if __name__ == "__main__":
    sys.exit(main())
