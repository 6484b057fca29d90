"""The stand-in product program and the process probe under Wine.

    app = FakeApp(win, win.workdir / "App Folder" / "FakeApp.exe").start("close")
    probe(win, "running", app.path)          # {"running": "1"}
    app.lines()                              # what it received
    app.stop()                               # as a user closing it

A FakeApp is started through its Windows path, so that the path Wine reports
for its process is the C:\\ path the tests name. `register_url_recorder`
makes the UrlRecorder helper the opener of http and https addresses in this
run's prefix, so no browser ever starts.
"""
import itertools
import shutil
import subprocess
import time

URL_RECORD = "urls.txt"
_numbers = itertools.count()


class FakeApp:
    def __init__(self, win, exe, log=None):
        self.win = win
        self.exe = exe
        exe.parent.mkdir(parents=True, exist_ok=True)
        if not exe.exists():
            shutil.copy(win.helper("FakeApp"), exe)
        self.log = log or exe.parent / f"{exe.stem}-{next(_numbers)}.log"
        self.proc = None

    @property
    def path(self):
        return self.win.win_path(self.exe)

    def start(self, mode="close"):
        self.proc = self.win.start(self.path, self.win.win_path(self.log), mode)
        self.win.wait_for(lambda: "ready" in self.lines(), timeout=90, what=f"FakeApp {mode} to be ready")
        return self

    def lines(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def pid(self):
        return int(self.lines()[0].split()[1])

    def ended(self):
        return any(line.startswith("end ") for line in self.lines())

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_end(self, timeout=60):
        self.win.wait_for(lambda: not self.running(), timeout=timeout, what="FakeApp to end")

    def stop(self):
        """Ends it as a user would (it looks for the stop file)."""
        self.log.with_name(self.log.name + ".stop").write_text("stop")
        self.wait_end()


def probe(win, *args, exe=None, timeout=180):
    """Runs ProcessProbe to its end; returns its key=value lines as a dict
    (repeated keys as lists)."""
    r = win.run(exe or win.helper("ProcessProbe"), *args, timeout=timeout)
    assert r.returncode == 0, r.stdout + r.stderr
    return parse(r.stdout)


class ProbeRun:
    """A probe running in the background, its output going to a file."""

    def __init__(self, win, args, exe=None):
        self.output = win.workdir / f"probe-{next(_numbers)}.out"
        self.proc = win.start_logged(exe or win.helper("ProcessProbe"), *args, output=self.output)

    def text(self):
        return self.output.read_bytes().decode("utf-8", errors="replace") if self.output.exists() else ""

    def read_until(self, marker, timeout=90):
        """Waits until the probe has printed a line that is marker; returns its output so far."""
        end = time.monotonic() + timeout
        while marker not in self.text().splitlines():
            if time.monotonic() > end or self.proc.poll() is not None and marker not in self.text().splitlines():
                raise AssertionError(f"the probe printed no {marker!r}: {self.text()!r}")
            time.sleep(0.1)
        return parse(self.text())

    def finish(self, timeout=180):
        self.proc.wait(timeout=timeout)
        assert self.proc.returncode == 0, self.text()
        return parse(self.text())


def start_probe(win, *args, exe=None):
    return ProbeRun(win, args, exe)


def finish_probe(run, timeout=180):
    return run.finish(timeout)


def parse(out):
    values = {}
    for line in out.splitlines():
        if "=" not in line:
            values.setdefault("events", []).append(line.strip())
            continue
        key, value = line.rstrip("\r").split("=", 1)
        if key in values:
            values[key] = (values[key] if isinstance(values[key], list) else [values[key]]) + [value]
        else:
            values[key] = value
    return values


def hexed(text):
    return text.encode("cp1252").hex()


def recorded_urls(record_file, wait=False):
    """The addresses UrlRecorder wrote; with wait, up to a minute for the
    first whole line (the file exists a moment before its line is in it)."""
    deadline = time.monotonic() + (60 if wait else 0)
    while True:
        text = record_file.read_text() if record_file.exists() else ""
        if text.endswith("\n") or time.monotonic() >= deadline:
            return text.splitlines()
        time.sleep(0.1)


def register_url_recorder(win):
    """Makes UrlRecorder open http and https addresses in this run's prefix;
    returns the file it records into."""
    record = win.drive_c / "e2e" / URL_RECORD
    command = f'"{win.win_path(win.helper("UrlRecorder"))}" "{win.win_path(record)}" "%1"'
    for scheme in ("http", "https"):
        subprocess.run(["wine", "reg", "add", rf"HKCR\{scheme}\shell\open\command", "/ve", "/d", command, "/f"],
                       env=win.env, check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return record
