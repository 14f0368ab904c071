# SPDX-License-Identifier: GPL-3.0-or-later
"""A D-Bus session bus of the test's own, for the accessibility bus that starts from it."""

import os
import re
import subprocess


def start_session_bus():
    """Starts it, points this process (and what it starts) at it, and returns its process id."""
    out = subprocess.run(
        ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
        check=True, capture_output=True, text=True).stdout.split()
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = out[0]
    return int(out[1])


def bus_pid(name):
    """The process that owns a name on the session bus, or None."""
    out = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
         "--object-path", "/org/freedesktop/DBus", "--method",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", name],
        capture_output=True, text=True)
    if out.returncode != 0:
        return None
    digits = re.search(r"(\d+),?\)", out.stdout)  # "(uint32 1234,)"
    return int(digits.group(1)) if digits else None
