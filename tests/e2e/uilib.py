"""Answering the launcher's message boxes from the tests.

`Boxes(win)` wraps the UiDriver helper: it waits for the open box (the
launcher's own "VelMsgBox", or the system's dialog of the fallback), reads it
and presses a button, a key or the close command, so that no test ever waits
for a person:

    boxes = Boxes(win)
    proc = win.start(setup)
    box = boxes.show()                  # {"caption": ..., "text": ..., "buttons": [...], ...}
    boxes.press_caption("Yes")          # or press(0), key("N"), enter(), close()
    boxes.gone()

`show_box(win, routine, ...)` starts the BoxShow helper, which opens one box
through a front-end routine; `finish(proc)` collects its printed result.
Texts are str (encoded as Windows-1252, the charset-0 code page) or bytes.
"""
import json
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LANGUAGES = ROOT / "samples" / "Languages.txt"
CODEPAGE = "cp1252"


def _bytes(value):
    return value if isinstance(value, bytes) else str(value).encode(CODEPAGE)


class DriverError(AssertionError):
    pass


class Boxes:
    def __init__(self, win, wait_ms=15000):
        self.win = win
        self.wait_ms = wait_ms

    def drive(self, *commands, wait_ms=None, cls=None, timeout=60):
        """Runs UiDriver with the commands; returns its standard output."""
        args = ["--wait", wait_ms or self.wait_ms]
        if cls:
            args += ["--class", cls]
        r = self.win.run(self.win.helper("UiDriver"), *args, *commands, timeout=timeout)
        if r.returncode != 0:
            raise DriverError(f"UiDriver {' '.join(map(str, commands))} exited {r.returncode}: {r.stderr.strip()}")
        return r.stdout

    def show(self, **kw):
        line = [l for l in self.drive("show", **kw).splitlines() if l.startswith("{")]
        if not line:
            raise DriverError("UiDriver printed no description")
        return json.loads(line[-1])

    def press(self, slot, **kw):
        self.drive("press", slot, **kw)

    def press_caption(self, caption, **kw):
        self.drive("press-caption", caption, **kw)

    def key(self, key, **kw):
        self.drive("key", key, **kw)

    def alt(self, char, **kw):
        self.drive("alt", char, **kw)

    def enter(self, **kw):
        self.drive("enter", **kw)

    def escape(self, **kw):
        self.drive("escape", **kw)

    def close(self, **kw):
        self.drive("close", **kw)

    def gone(self, **kw):
        self.drive("gone", **kw)

    def is_open(self, wait_ms=300):
        """True when a box is (still) open."""
        r = self.win.run(self.win.helper("UiDriver"), "--wait", wait_ms, "show", timeout=60)
        return r.returncode == 0


def captions(box):
    return [b["caption"] for b in box["buttons"]]


def show_box(win, routine, text=None, caption=None, buttons=None, charset=None, flags=None,
             timeout=None, mode=None, font=None, extra=()):
    """Starts BoxShow with one front-end routine; returns the process."""
    args = [routine]
    for name, value in (("text", text), ("caption", caption), ("buttons", buttons)):
        if value:  # an empty text is the default
            args += [f"--{name}-hex", _bytes(value).hex()]
    for name, value in (("charset", charset), ("flags", flags), ("timeout", timeout), ("mode", mode)):
        if value is not None:
            args += [f"--{name}", value]
    if font is not None:
        face, size, cs = font
        args += ["--font-hex", f"{_bytes(face).hex()},{size},{cs}"]
    args += list(extra)
    return win.start(win.helper("BoxShow"), *args)


def finish(proc, timeout=30):
    """Waits for BoxShow; returns (its key=value lines as a dict, exit code)."""
    out, err = proc.communicate(timeout=timeout)
    values = {}
    for line in out.splitlines():
        if "=" in line:
            k, v = line.strip().split("=", 1)
            values[k] = v
    return values, proc.returncode


def read_languages(path=LANGUAGES):
    """The builder's language file: {language: {key: text}}, texts decoded as Windows-1252."""
    entries = {}
    current = None
    for raw in Path(path).read_bytes().decode(CODEPAGE).splitlines():
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("["):
            current = entries.setdefault(line[1:-1].strip(), {})
            continue
        key, value = raw.split("=", 1)
        current[key.strip()] = value
    return entries


def plain(markup):
    """What the box shows for a marked-up text, without the bold runs."""
    s = markup.replace("\\\\n", "\r\n").replace("\\\\t", "\t")
    s = re.sub("(?i)<p>", "\r\n", s)
    s = re.sub("(?i)<t>", "\t", s)
    if s.startswith("<<b>"):
        s = s[1:]
    return re.sub("(?i)</?b>", "", s)
