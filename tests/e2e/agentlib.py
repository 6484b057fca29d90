"""An installed product with its update agent, under Wine, for the agent's
end-to-end tests and the main job.

    product = Product(win, stubpack, http_servers)   # C:\\...\\Program Files\\Product
    product.settings(ProbeSecondsInterval=0)         # Product.original
    product.release(VersionNew=2, RestartProcess=1)  # Update.exe and Product.info on nginx
    monitor = Monitor(win).start()
    product.start("/DELAY=0", monitor.switch())      # the plain agent: makes X_ProdAgent.exe and starts it
    product.wait_log("PerformAutoUpdate() - END    Result=TRUE")
    product.stop()                                   # /STOP=0 through the plain agent

The product's program is the stand-in FakeApp installed as App.exe; the
setup engine of every update package is FakeEngine, which reports through
engine-report.txt in the test's work folder (setuplib.read_reports).
"""
import datetime
import random
import shutil
import time
from pathlib import Path

from processlib import FakeApp
from setuplib import ENGINE, engine_env

TOKEN = "PRODUCT-TOKEN"
AGENT = "ProdAgent.exe"
X_CLASS = ".AutoUpdate.X_ProdAgent"
MONTHS = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()

TEXTS = {
    "s11": "A new version of <B>PROG_NAME</B> is ready.<P>",
    "s12": "Download and install it now?",
    "s13": "Download it now?",
    "s14": "Install the new version of <B>PROG_NAME</B> now?",
    "s15": "Please close <B>PROG_NAME</B> so that it can be updated.",
    "s16": "<B>PROG_NAME</B> is up to date.",
    "s17": "<P>Start it again now?",
    "s21": "There is no update for you at the moment.",
    "s22": "Look for a new version of <B>PROG_NAME</B><P>",
    "s23": "on the web<P>",
    "s24": "Go on?",
}


def scramble_token(plain, seed=1):
    """A token field as the builder stores it (the inverse of the launcher's
    reading), with filler from the seed."""
    rng = random.Random(seed)
    p, q = 1 + rng.randrange(4), 1 + rng.randrange(4)
    first, k = rng.randrange(256), rng.randrange(256)
    d = [first, p, q] + [rng.randrange(256) for _ in range(p)] + list(plain.encode("latin-1"))
    d += [rng.randrange(256) for _ in range(q - 1)]
    d = [d[0]] + [b ^ k for b in d[1:]] + [0, first ^ k]
    d[-2] = sum(b for i, b in enumerate(d) if i != len(d) - 2) & 0xFF
    digits = "0123456789ABCDEF"
    return "".join(chr(ord(digits[b >> 4]) + 50) + chr(ord(digits[b & 15]) + 50) for b in d)


def news_text(body, token=TOKEN):
    """A news file: a first field, the token field, two more fields, the text."""
    return f"News|{scramble_token(token)}|1|x|{body}"


def ini(sections):
    """{section: {key: value}} as an initialisation file's bytes."""
    out = []
    for section, keys in sections.items():
        out.append(f"[{section}]")
        out += [f"{k}={v}" for k, v in keys.items()]
    return ("\r\n".join(out) + "\r\n").encode("cp1252")


def parse_ini(data):
    values, section = {}, None
    for line in data.decode("cp1252").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line[1:-1]
        elif "=" in line and section:
            k, v = line.split("=", 1)
            values[(section, k.strip())] = v.strip()
    return values


def now_seconds():
    """The agent's seconds stamp of this moment (local time)."""
    delta = datetime.datetime.now() - datetime.datetime(1899, 12, 30)
    return round(delta.total_seconds())


def today_text():
    d = datetime.date.today()
    return f"{d.day:02d}-{MONTHS[d.month - 1]}-{d.year:04d}"


class Product:
    def __init__(self, win, stubpack, http, folder=None, name="Product"):
        self.win = win
        self.stubpack = stubpack
        self.http = http
        self.folder = folder or win.workdir / "Program Files" / name
        self.folder.mkdir(parents=True, exist_ok=True)
        # Each test has a release folder of its own on the session's nginx.
        self.web_path = f"agent/{win.workdir.name}"
        self.web_dir = http.docroot / self.web_path
        if self.web_dir.exists():
            shutil.rmtree(self.web_dir)
        self.web_dir.mkdir(parents=True)
        self.web_url = http.nginx.url(self.web_path)
        self.agent = self.build_agent(self.folder / AGENT)
        self.app = FakeApp(win, self.folder / "App.exe")
        self.settings()

    def agent_options(self, update_url=None):
        return ["--update-url", update_url or self.web_url, "--info-file", "Product.info", "--agent-exe", AGENT,
                "--update-token", TOKEN, "--agent-log", "--seed", "11"]

    def payload(self, name="payload", files=None):
        folder = self.win.workdir / name
        if not folder.exists():
            folder.mkdir()
            shutil.copy(self.win.helper("FakeEngine"), folder / ENGINE)
            for fname, data in (files or {"ReadMe.txt": b"Version 2\r\n"}).items():
                (folder / fname).write_bytes(data)
        return folder

    def build_agent(self, path):
        return self.stubpack.build(path, self.payload(), ENGINE, *self.agent_options(), "--auto-update-prog",
                                   "--no-payload")

    # -- the installed settings ---------------------------------------------------
    @property
    def original(self):
        return self.folder / "Product.original"

    def settings(self, texts=None, msgbox=None, **keys):
        original = {"VersionOriginal": 1, "Stamp": 6, "ProbeSecondsInterval": 0, "ProgramName": "Product"}
        original.update(keys)
        self.original.write_bytes(ini({
            "OriginalSetup": original,
            "Directories": {"TargetDir": self.win.win_path(self.folder)},
            "AutoUpdate": dict(TEXTS, **(texts or {})),
            "MsgBox": dict({"Confirm": "Update", "Attention": "Update", "Error": "Update problem"}, **(msgbox or {})),
        }))

    def setting(self, key, section="OriginalSetup"):
        return self.settled_settings().get((section, key))

    def settled_settings(self, timeout=10):
        """The settings file once two reads agree: the system's profile writer
        rewrites the whole file, so a read may catch it empty or half written
        while a still running agent records something else."""
        end = time.monotonic() + timeout
        last = None
        while True:
            data = self.original.read_bytes() if self.original.exists() else b""
            if (data and data == last) or time.monotonic() > end:
                return parse_ini(data)
            last = data
            time.sleep(0.05)

    # -- a release on the web ------------------------------------------------------
    def package(self, path, token=TOKEN, files=None):
        """An update package of this product (another one with another token)."""
        options = self.agent_options()
        options[options.index("--update-token") + 1] = token
        return self.stubpack.build(path, self.payload("release", files), ENGINE, *options)

    def release(self, package=None, name="Update.exe", where=None, url=None, **keys):
        """Update.exe (or the given package bytes) and Product.info in the
        release folder; keys go to [NewSetup] over the defaults."""
        where = where or self.web_dir
        target = where / name
        if package is None:
            self.package(target)
        elif package:
            target.write_bytes(package)
        size = target.stat().st_size if target.exists() else 0
        info = {"DownloadURL_UPDATE": url or self.web_url, "NameOfUpdateFile": name, "SizeOfUpdateFile": size,
                "VersionNew": 2, "Stamp": 7, "ProgramName": "Product",
                "RunningProcess": "<InstallDir>\\App.exe", "ShutDownMethod": "Using WM_CLOSE"}
        info.update(keys)
        self.info({"NewSetup": info}, where)
        return target

    def info(self, sections, where=None):
        ((where or self.web_dir) / "Product.info").write_bytes(ini(sections))

    # -- the agent -------------------------------------------------------------------
    @property
    def x_copy(self):
        return self.folder / ("X_" + AGENT)

    @property
    def log_file(self):
        return self.folder / "X_ProdAgent.log"

    def env(self, **more):
        return engine_env(self.win, delete_atom=True, **more)

    def start(self, *switches, env=None):
        """Starts the plain agent (it ends at once, leaving its X_ copy)."""
        return self.win.start(self.agent, *switches, env=env or self.env())

    def run(self, *switches, env=None, timeout=120):
        r = self.win.run(self.agent, *switches, env=env or self.env(), timeout=timeout)
        assert r.returncode == 0, r.stdout + r.stderr
        return r

    def log(self):
        """The messages of the agent log (date, thread and marker cut off)."""
        if not self.log_file.exists():
            return []
        return [line[26:] for line in self.log_file.read_bytes().decode("latin-1").split("\r\n")[:-1]]

    def wait_log(self, text, count=1, timeout=120):
        """Waits until the log holds a line starting with text (count times)."""
        return self.win.wait_for(lambda: len(self.lines(text)) >= count and self.lines(text), timeout=timeout,
                                 what=f"the agent log line {text!r}")

    def lines(self, start):
        return [l for l in self.log() if l.startswith(start)]

    def x_running(self):
        r = self.win.run(self.win.helper("WinQuery"), "count", X_CLASS, timeout=60)
        return r.stdout.strip() not in ("", "0")

    def wait_x(self, timeout=90):
        self.win.wait_for(self.x_running, timeout=timeout, step=0.5, what="the X_ agent's window")

    def stop(self, timeout=90):
        """Ends the running X_ agent through the plain agent; waits until its
        file has gone."""
        self.run("/STOP=0")
        self.win.wait_for(lambda: not self.x_copy.exists(), timeout=timeout, step=0.5,
                          what="the X_ agent to end and delete itself")

    def end_agent(self):
        """After a test, whatever state it left: an X_ agent still running is
        told to stop and, when it does not (a box may be open in it),
        terminated."""
        if not self.x_running():
            return
        self.win.run(self.agent, "/STOP=0", timeout=120)
        try:
            self.win.wait_for(lambda: not self.x_running(), timeout=10, step=0.5, what="the agent to stop")
        except AssertionError:
            self.win.run(self.win.helper("ProcessProbe"), "terminate", self.win.win_path(self.x_copy), timeout=60)
            self.win.wait_for(lambda: not self.x_running(), timeout=30, step=0.5, what="the agent to end")

    def command(self, command, value=0):
        r = self.win.run(self.win.helper("AgentMonitor"), "send", X_CLASS, command, value, timeout=60)
        assert r.returncode == 0, r.stdout + r.stderr
        return int(r.stdout.split()[1])


class Monitor:
    """AgentMonitor watching an agent: its /WM_MSG= switch and what it got."""

    def __init__(self, win):
        self.win = win
        self.file = win.workdir / "monitor.log"
        self.proc = None

    def start(self):
        self.proc = self.win.start(self.win.helper("AgentMonitor"), "watch", self.win.win_path(self.file))
        self.win.wait_for(lambda: self.file.exists() and self.file.read_text().startswith("window "), timeout=60,
                          what="the monitor's window")
        return self

    def switch(self):
        _, window, message = self.file.read_text().splitlines()[0].split()
        self.window = int(window)
        return f"/WM_MSG={window}:{message}"

    def notifications(self):
        return [tuple(map(int, l.split()[1:])) for l in self.file.read_text().splitlines() if l.startswith("notify ")]

    def wait(self, code, value=None, timeout=120):
        return self.win.wait_for(lambda: any(c == code and (value is None or v == value)
                                             for c, v in self.notifications()),
                                 timeout=timeout, what=f"notification {code}")

    def stop(self):
        self.file.with_name(self.file.name + ".stop").write_text("stop")
        if self.proc:
            self.proc.wait(timeout=60)


def wait_gone(win, path, timeout=60):
    win.wait_for(lambda: not Path(path).exists(), timeout=timeout, what=f"{path} to go")
