#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The game heard through a screen reader: Debian's Orca, speaking through speech-dispatcher and
espeak-ng into a sound server of the test's own, on a session bus of the test's own.

Run under with_x.sh:  screen_reader.py GAME

What Orca says is read from its debug log, line by line as it writes it. The keys and the clicks go
through xdotool, as a user's would. Every wait ends on a line of that log (or the end of a bound):
a second Orca on the same bus refuses to start; the menu key opens the menu, announced, after
three choices, and the window is not named again after each; a right click opens it, announced
by its name; F6 goes to the results window and back; the log reaches Orca as Russian (its speech
generator asks for a Russian voice for it, though Orca 43 speaks in the voice of its own
settings or locale whatever it is asked); the about window's e-mail address is read whole; the
points of each shot of a series and the total are said once each, without the word
"notification", while the target keeps the focus. Exit status 0 when all holds, 1 on a failure,
77 when Orca, speech-dispatcher, espeak-ng, PulseAudio, D-Bus or pyatspi is not installed.
"""

import importlib.util
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading

from session_bus import bus_pid, start_session_bus

failures = []
WAIT = 30  # seconds for one thing to be said, on a loaded machine


def fail(message):
    print("FAIL:", message)
    failures.append(message)


class Speech:
    """What Orca says, as it says it: the lines of its debug log, through a pipe."""

    # The text, a voice's name for some, and the voice's settings.
    SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?\{.*$")

    def __init__(self, pipe):
        self.lines = queue.Queue()
        self.heard = []  # everything said so far
        self.languages = []  # the languages Orca's speech generator was asked for
        threading.Thread(target=self._read, args=(pipe,), daemon=True).start()

    def _read(self, pipe):
        # A copy of the whole log beside the pipe, for a failure's report.
        with open(pipe, encoding="utf-8", errors="replace") as log, \
                open(pipe + ".log", "w", encoding="utf-8") as copy:
            for line in log:
                copy.write(line)
                self.lines.put(line)
        self.lines.put(None)

    def until(self, pattern, what):
        """The first thing said from now on that matches `pattern`, and all said before it; None
        and a failure when it is not said within the bound."""
        said = []
        while True:
            try:
                line = self.lines.get(timeout=WAIT)
            except queue.Empty:
                line = None
            if line is None:
                fail(f"Orca never said {what}; it said {said}")
                return None, said
            language = re.search(r"voice requested with language='([^']*)'", line)
            if language:
                self.languages.append(language.group(1))
            spoken = self.SPOKEN.search(line)
            if not spoken:
                continue
            text = spoken.group(1)
            self.heard.append(text)
            said.append(text)
            if re.search(pattern, text):
                return text, said


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False)


def start_sound_server(folder):
    """A PulseAudio server with a null sink, reached only through its own socket."""
    os.makedirs(folder + "/run", mode=0o700)
    with open(folder + "/server.pa", "w", encoding="ascii") as config:
        config.write("load-module module-null-sink sink_name=speech\n"
                     "set-default-sink speech\n"
                     f"load-module module-native-protocol-unix auth-anonymous=1 socket={folder}/native\n")
    with open(folder + "/client.conf", "w", encoding="ascii") as client:
        client.write("autospawn = no\n")
    env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder + "/run")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "-F", folder + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
         "--use-pid-file=no", "--system=no", "--disallow-exit"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(folder + "/server.log", "w"))
    os.environ.update(PULSE_SERVER=f"unix:{folder}/native",
                      PULSE_CLIENTCONFIG=folder + "/client.conf", PULSE_COOKIE=folder + "/cookie")
    return server


# Put into the copy of the launcher: the other Orcas of this user that serve this session bus.
SAME_SESSION = '''
def sameSessionOrcas():
    """Other instances of Orca owned by this user on this session bus."""
    def bus(pid):
        try:
            with open('/proc/%d/environ' % pid, 'rb') as environ:
                names = dict(e.split(b'=', 1) for e in environ.read().split(b'\\0') if b'=' in e)
        except OSError:
            return None
        return names.get(b'DBUS_SESSION_BUS_ADDRESS', b'').decode(errors='replace')
    mine = os.environ.get('DBUS_SESSION_BUS_ADDRESS', '')
    return [p for p in otherOrcas() if bus(p) == mine]

def main():'''


def orca_launcher(folder):
    """A private copy of Orca's launcher that writes its debug log a line at a time (the installed
    one buffers it in blocks, so a line may come long after it was spoken) and refuses to start
    only beside another Orca of the same session bus (the installed one refuses beside any Orca
    of the same user, as on a machine where the tests run side by side, each on a bus of its own).
    The installed Orca is left as it is."""
    with open("/usr/bin/orca", encoding="utf-8") as installed:
        text = installed.read()
    changes = {"open(args.debug_file, 'w')": "open(args.debug_file, 'w', buffering=1)",
               "    if otherOrcas():": "    if sameSessionOrcas():",
               "\ndef main():": SAME_SESSION}
    for old, new in changes.items():
        if text.count(old) != 1:
            return None
        text = text.replace(old, new)
    path = folder + "/orca"
    with open(path, "w", encoding="utf-8") as copy:
        copy.write(text)
    return path


def refuses_second(launcher, folder):
    """Whether a second Orca started on this session bus refuses to run, as the installed one
    does; one that runs is stopped."""
    second = subprocess.Popen(["/usr/bin/python3", launcher, "-u", folder + "/second-settings"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        out = second.communicate(timeout=WAIT)[0]
    except subprocess.TimeoutExpired:
        second.kill()
        second.wait()
        return False
    return second.returncode == 1 and "already running" in out


def client_centre(window_name):
    """The middle of a window's client area on the screen."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", window_name],
                         capture_output=True, text=True).stdout.split()
    if not ids:
        return None
    info = subprocess.run(["xwininfo", "-id", ids[0]], capture_output=True, text=True).stdout
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X") + value("Width") // 2,
            value("Absolute upper-left Y") + value("Height") // 2)


def main():
    game_path = sys.argv[1]
    tools = ["orca", "speech-dispatcher", "espeak-ng", "pulseaudio", "dbus-daemon", "xdotool"]
    missing = [t for t in tools if shutil.which(t) is None]
    if missing or importlib.util.find_spec("pyatspi") is None:
        print("SKIP: not installed:", " ".join(missing) or "pyatspi")
        return 77
    work = tempfile.mkdtemp(prefix="meltar-orca.")
    home = work + "/home"
    os.makedirs(home)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache")
    os.environ.pop("NO_AT_BRIDGE", None)
    launcher = orca_launcher(work)
    if launcher is None:
        fail("this Orca's launcher is not the one this test knows how to copy")
        return 1
    processes = []
    pipe = work + "/orca-debug"
    bus = start_session_bus()
    try:
        processes.append(start_sound_server(work + "/pulse"))
        os.mkfifo(pipe)
        speech = Speech(pipe)
        orca = subprocess.Popen(["/usr/bin/python3", launcher, "-u", work + "/orca-settings",
                                 "--debug-file", pipe],
                                stdout=subprocess.DEVNULL, stderr=open(work + "/orca.log", "w"))
        processes.append(orca)
        if speech.until(r"^Screen reader on\.$", "that it is on")[0] is None:
            return 1
        if not refuses_second(launcher, work):
            fail("a second Orca on the same session bus did not refuse to start")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        game = subprocess.Popen([game_path], env=env)
        processes.append(game)
        check(speech, game)
        print("Orca said:", speech.heard)
    finally:
        for p in reversed(processes):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for pid in (bus, bus_pid("org.a11y.Bus")):
            if pid:
                try:
                    os.kill(pid, 15)
                except ProcessLookupError:
                    pass
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(len(failures), "failure(s); Orca's debug log is", pipe + ".log")
        return 1
    print("the game is heard as a screen reader's user needs it")
    return 0


TARGET = "Мишень"
FIRST_ITEM = "Начать стрельбу"
# What is said of a shot: its points alone, and after the last the total, as they are logged.
SCORE = r"^\d+\.?( Набрано очков: \d+\.?)?$"
# Choices from the menu as the menu key opens it, on its first item; none starts a series or
# changes its length.
CHOICES = {"Звук": ["Down", "Down", "Down", "Return"],
           "Сложность, Новичок": ["Down", "Down", "Right", "Return"],
           "Серия, 3 выстрела": ["Down", "Right", "Return"]}


def heard(speech, keys, pattern, what):
    """Presses `keys` and waits for Orca to say what matches `pattern`: all it said up to that, or
    None."""
    xdotool("key", *keys)
    text, said = speech.until(pattern, what)
    return said if text is not None else None


def answered(speech, keys, pattern, what):
    return heard(speech, keys, pattern, what) is not None


def frame_unnamed(said, what):
    """The focus never left the target window: Orca must not name the window again."""
    again = [s for s in said if s.startswith("Мельтар")]
    if again:
        fail(f"Orca named the target window again {what}: {said}")


def check(speech, game):
    # At start the target has the keyboard.
    if speech.until(TARGET, "the target at start")[0] is None:
        return
    # Each menu is heard as it opens, and after each choice the target is, and only the target:
    # the window is not named again, up to the next menu.
    for name, keys in CHOICES.items():
        opened = heard(speech, ["Menu"], FIRST_ITEM, f"the menu opening before {name}")
        closed = opened is not None and heard(speech, keys, TARGET,
                                              f"the target again after {name}")
        if not closed:
            return
        frame_unnamed(opened + closed, f"around the choice of {name}")
    opened = heard(speech, ["Menu"], FIRST_ITEM, "the menu opening after three choices")
    closed = opened is not None and heard(speech, ["Escape"], TARGET, "the target again after Esc")
    if not closed:
        return
    frame_unnamed(opened + closed, "after the menu was closed with Esc")

    # A right click opens the menu with no item chosen, as a mouse menu opens: it is heard by its
    # name, and the target again when Esc closes it.
    centre = client_centre("^Мельтар $")
    xdotool("mousemove", str(centre[0]), str(centre[1]), "click", "3")
    opened = speech.until(r"^Игра\b", "the menu «Игра» opening on a right click")[1]
    closed = opened and heard(speech, ["Escape"], TARGET, "the target after the right click's menu")
    if not closed:
        return
    frame_unnamed(opened + closed, "around the right click's menu")

    # F6 to the results window: its OK button, and Tab on to its log, for which Orca asks its
    # speech for a Russian voice.
    if not answered(speech, ["F6"], r"^ОК\b|\bОК push button", "the results' «ОК» after F6"):
        return
    del speech.languages[:]
    if not answered(speech, ["Tab"], r"Серия: 3 выстрела", "the log's first line after Tab"):
        return
    if "ru" not in speech.languages:
        fail(f"Orca asked for voices in {speech.languages} for the log, not for Russian")
    if not answered(speech, ["F6"], TARGET, "the target after F6 back"):
        return

    # The about window: read as it opens, and the e-mail line next in the Tab order, whole.
    if not (answered(speech, ["Menu"], FIRST_ITEM, "the menu before the about window")
            and answered(speech, ["Down"] * 5 + ["Return"], r"^О Программе \"Мельтар\" dialog",
                         "the about window")
            and answered(speech, ["Tab"], r"^meltar@example\.org\b", "the whole e-mail address")
            and answered(speech, ["Escape"], TARGET, "the target after the about window")):
        return

    # A series of three shots, each clicked beside the middle of the target's home: at the
    # beginner's level the window jumps less than 70 pixels, so every click is a shot. The menu
    # closes on the series' start and the focus is back on the target.
    aim = (centre[0] + 60, centre[1])
    if not (answered(speech, ["Menu"], FIRST_ITEM, "the menu before the series")
            and answered(speech, ["Return"], TARGET, "the target when the series starts")):
        return
    said_in_series = []
    for shot in range(1, 4):
        xdotool("mousemove", str(aim[0]), str(aim[1]), "click", "1")
        text, said = speech.until(SCORE, f"the points of shot {shot}")
        if text is None:
            return
        said_in_series += said
    # What is said from here up to F6's answer counts too: nothing may be said twice.
    xdotool("key", "F6")
    text, said = speech.until(r"\bОК\b", "the results window after the series")
    said_in_series += said
    scores = [s for s in said_in_series if re.match(SCORE, s)]
    log = read_log(game)
    print("log:", repr(log), "said in the series:", said_in_series)
    points = re.findall(r"-\r?\n(.*?)\r?\n-", log or "", re.S)
    shots = points[-1].split() if points else []
    total = re.search(r"Набрано очков: (\d+)", log or "")
    expected = [shots[0], shots[1], f"{shots[2]}. Набрано очков: {total.group(1)}"] \
        if len(shots) == 3 and total else None
    if expected is None:
        fail(f"the log does not hold a series of three shots: {log!r}")
    elif [n.rstrip(".") for n in scores] != expected:
        fail(f"said {scores} for a series logged as {expected}")
    if any(TARGET in s or "Результаты стрельбы" in s for s in said_in_series[:-len(said)]):
        fail(f"the focus moved during the series: {said_in_series}")


def read_log(game):
    """The log's text as the accessibility bus has it."""
    import pyatspi  # pylint: disable=import-outside-toplevel
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != game.pid:
                continue
        except Exception:  # an application going away while it is read
            continue
        log = pyatspi.findDescendant(app, lambda a: a.name == "Журнал стрельбы")
        if log is not None:
            return log.queryText().getText(0, -1)
    return None


if __name__ == "__main__":
    sys.exit(main())
