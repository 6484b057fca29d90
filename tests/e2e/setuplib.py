"""The setup run under Wine: packages with the stand-in engine, what the
engine reported, the main window seen through MainWindowProbe, and the
temporary path taken from the registry for one test.

    setup = make_setup(win, stubpack, "--engine-params", "/silent")
    r = win.run(setup, env=engine_env(win, exit=5))
    [call] = read_reports(win)        # CMDLINE, SELF, SHOW, FILES ...
"""
import json
import os
import re
import shutil
import struct
import subprocess
import time
from pathlib import Path

from uilib import Boxes
from winelib import Wine

ENGINE = "FakeEngine.exe"
TRAILER = 74


def make_payload(win, name="payload", files=None):
    """A folder with the stand-in engine and a few small files."""
    folder = win.workdir / name
    if not folder.exists():
        folder.mkdir()
        shutil.copy(win.helper("FakeEngine"), folder / ENGINE)
        for fname, data in (files or {"ReadMe.txt": b"Read me first.\r\n", "Data.bin": bytes(range(256)) * 64}).items():
            (folder / fname).write_bytes(data)
    return folder


def make_setup(win, stubpack, *args, name="Setup.exe", folder=None, payload=None):
    folder = folder or win.workdir
    folder.mkdir(parents=True, exist_ok=True)
    return stubpack.build(folder / name, payload or make_payload(win), ENGINE, "--seed", "7", *args)


def report_path(win):
    return win.workdir / "engine-report.txt"


def engine_env(win, exit=None, delete_atom=False, dialog_ms=None, sleep_ms=None, **more):
    env = {"FAKE_ENGINE_REPORT": win.win_path(report_path(win))}
    if exit is not None:
        env["FAKE_ENGINE_EXIT"] = exit
    if delete_atom:
        env["FAKE_ENGINE_DELETE_ATOM"] = "1"
    if dialog_ms is not None:
        env["FAKE_ENGINE_DIALOG_MS"] = dialog_ms
        env["FAKE_ENGINE_DIALOG_DONE"] = win.win_path(win.workdir / "dialog-done")
    if sleep_ms is not None:
        env["FAKE_ENGINE_SLEEP_MS"] = sleep_ms
    env.update(more)
    return env


def read_reports(win, path=None):
    """One dict per engine start: CMDLINE, CWD, SELF, SHOW and FILES {name: size}."""
    path = path or report_path(win)
    if not path.exists():
        return []
    calls, current = [], None
    for line in path.read_bytes().decode("latin-1").split("\r\n"):
        if line == "END":
            calls.append(current)
            current = None
            continue
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if current is None:
            current = {"FILES": {}}
        if key == "FILE":
            fname, _, size = value.rpartition("|")
            current["FILES"][fname] = int(size)
        else:
            current[key] = value
    return calls


def start_launcher(win, exe, *args, env=None):
    """Starts the launcher through RunLine, which reports the whole 32-bit
    exit code (the host sees only its low 8 bits)."""
    line = " ".join([f'"{win.win_path(exe)}"', *args])
    return win.start(win.helper("RunLine"), line.encode("latin-1").hex(), env=env)


def exit_code_of(proc, timeout=90):
    """The whole exit code a start_launcher run printed."""
    out, err = proc.communicate(timeout=timeout)
    return Wine.exit_code(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))


def box_then_exit(win, proc, expected_text):
    """The run's one box shows the expected text; after it the process ends."""
    boxes = Boxes(win)
    box = boxes.show()
    assert expected_text in box["text"], box["text"]
    boxes.enter()
    return exit_code_of(proc)


def time_word(path):
    """The time-of-day word of a file's last write, MS-DOS form, local time."""
    t = time.localtime(os.stat(path).st_mtime)
    return (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)


def temp_path(win):
    """The temporary path exactly as the launcher gets it (with its backslash)."""
    if not hasattr(win, "_temp_text"):
        text = win.run_cmd("echo %TMP%").strip()
        win._temp_text = text if text.endswith("\\") else text + "\\"
    return win._temp_text


def setup_folder(win, exe):
    return temp_path(win) + f"SETUP_{time_word(exe)}"


def temp_left(win):
    return sorted(p.name for p in win.temp.iterdir())


def thread_token(cmdline):
    m = re.search(r" /TH_ID=(_\d+)(?: |$)", cmdline)
    assert m, cmdline
    return m.group(1)


# -- the package's bytes -------------------------------------------------------

def payload_records(data):
    """(offset, length) of every payload record's data, in file order."""
    trailer = data[-TRAILER:]
    version = trailer[1]
    at = struct.unpack_from("<I", trailer, 4)[0]
    out, index = [], 0
    while len(data) - at > TRAILER:
        (l,) = struct.unpack_from("<i", data, at)
        n = abs(l)
        index += 1
        if index > version:
            out.append((at + 4, n))
        at += 4 + n
    return out


def change_byte(path, offset, xor=0x55):
    data = bytearray(path.read_bytes())
    data[offset] ^= xor
    path.write_bytes(bytes(data))


# -- the main window -------------------------------------------------------------

class Probe:
    """MainWindowProbe: the main window of a launcher, by its class."""

    def __init__(self, win, window_class):
        self.win = win
        self.cls = window_class
        self.exe = win.helper("MainWindowProbe")

    def describe(self, visible=False, ms=30000):
        args = ["describe", self.cls, ms] + (["visible"] if visible else [])
        r = self.win.run(self.exe, *args, timeout=90)
        assert r.returncode == 0, f"no main window of class {self.cls!r}"
        return json.loads(r.stdout.strip().splitlines()[-1])

    def progress(self, at_least, ms=30000):
        r = self.win.run(self.exe, "progress", self.cls, at_least, ms, timeout=90)
        assert r.returncode == 0, f"the progress bar did not reach {at_least} (at {r.stdout.strip()})"
        return int(r.stdout.strip())

    def watch(self):
        """Starts watching; stop() ends it and returns {"seen", "visible"}."""
        stop = self.win.workdir / "probe-stop"
        proc = self.win.start(self.exe, "watch", self.cls, self.win.win_path(stop))
        assert proc.stdout.readline().strip() == "watching"

        def finish():
            stop.write_text("")
            out, _ = proc.communicate(timeout=60)
            return json.loads(out.strip().splitlines()[-1])
        return finish

    def send(self, message, wparam=0, lparam=0):
        r = self.win.run(self.exe, "send", self.cls, message, wparam, lparam, timeout=90)
        assert r.returncode == 0, f"could not send {message} to {self.cls!r}"
        return int(r.stdout.strip())


def children(desc):
    return {(c["class"].lower(), i): c for i, c in enumerate(desc["children"])}


# -- the temporary path from the registry ------------------------------------------

ENV_KEY = r"HKCU\Environment"


def _reg(win, *args):
    return subprocess.run(["wine", "reg", *args], env=win.env, timeout=120, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, errors="replace")


class RegistryTemp:
    """Points TEMP and TMP of the processes started from now on to a folder
    (Wine takes them from HKCU\\Environment) and puts the old values back."""

    def __init__(self, win, windows_path):
        self.win = win
        self.path = windows_path
        self.old = {}

    def __enter__(self):
        for name in ("TEMP", "TMP"):
            out = _reg(self.win, "query", ENV_KEY, "/v", name).stdout
            m = re.search(rf"^\s*{name}\s+(REG_\w+)\s+(.*)$", out, re.M | re.I)
            self.old[name] = (m.group(1), m.group(2).strip()) if m else None
            assert _reg(self.win, "add", ENV_KEY, "/v", name, "/t", "REG_SZ", "/d", self.path, "/f").returncode == 0
        if hasattr(self.win, "_temp_text"):
            del self.win._temp_text
        return self

    def __exit__(self, *exc):
        for name, old in self.old.items():
            if old is None:
                _reg(self.win, "delete", ENV_KEY, "/v", name, "/f")
            else:
                _reg(self.win, "add", ENV_KEY, "/v", name, "/t", old[0], "/d", old[1], "/f")
        if hasattr(self.win, "_temp_text"):
            del self.win._temp_text


# -- a drive with little free space ---------------------------------------------------

SHIM_SOURCE = Path(__file__).with_name("freespace_shim.c")


def freespace_shim(win):
    """The preloaded library of freespace_shim.c, built once per session."""
    target = win.prefix.parent / "freespace_shim.so"
    if not target.exists() or target.stat().st_mtime < SHIM_SOURCE.stat().st_mtime:
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-Wall", "-Werror", "-o", str(target), str(SHIM_SOURCE),
                        "-ldl"], check=True)
    return target


class SmallDrive:
    """Drive D: as a folder of the work folder holding the temporary path
    (D:\\Temp), with the free space the launcher is to see on D: and C:;
    env() is what a launcher is started with."""

    def __init__(self, win, free_d, free_c):
        self.win = win
        self.root = win.workdir / "drive-d"
        self.temp = self.root / "Temp"
        self.link = win.prefix / "dosdevices" / "d:"
        self.free = {self.root: free_d, win.drive_c: free_c}
        self._registry = RegistryTemp(win, "D:\\Temp")

    def __enter__(self):
        assert not self.link.exists() and not self.link.is_symlink(), "drive D: is taken"
        self.temp.mkdir(parents=True)
        self.link.symlink_to(self.root)
        self._registry.__enter__()
        return self

    def __exit__(self, *exc):
        self._registry.__exit__(*exc)
        self.link.unlink()

    def env(self):
        listed = ":".join(f"{Path(p).resolve()}={n}" for p, n in self.free.items())
        return {"LD_PRELOAD": str(freespace_shim(self.win)), "STUB_FREE_SPACE": listed}
