"""Helpers for driving Windows programs under Wine from the tests."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path


def start_xvfb():
    """Starts Xvfb on a free display; returns (process, ":N")."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        proc.kill()
        raise RuntimeError("Xvfb did not report a display")
    return proc, ":" + display


def _ignore_vanished(function, path, exc_info):
    if not isinstance(exc_info[1], FileNotFoundError):
        raise exc_info[1]


class Wine:
    def __init__(self, prefix, env, win_bin, artifacts):
        self.prefix = Path(prefix)
        self.env = env
        self.bin = Path(win_bin)
        self.artifacts = Path(artifacts)
        self.drive_c = self.prefix / "drive_c"
        self.workdir = None
        self.temp = None
        self._started = []

    # -- set-up -----------------------------------------------------------
    def boot(self):
        subprocess.run(["wine", "wineboot", "-i"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # No window manager runs under Xvfb: Wine then waits up to two seconds
        # for each managed window it hides, and draws no caption. Unmanaged
        # windows close at once and get the frame Wine draws itself.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                       env=self.env, check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = self.run_cmd("echo %TEMP%")
        self.temp = self.unix_path(out.strip())

    def clean_temp(self):
        # The self-deleting batch of the test before may still be removing
        # itself: what vanishes meanwhile is no error.
        if self.temp.exists():
            shutil.rmtree(self.temp, onerror=_ignore_vanished)
        self.temp.mkdir(parents=True, exist_ok=True)

    def new_workdir(self, name):
        safe = re.sub(r"[^A-Za-z0-9_.-]", "_", name)[:80]
        self.workdir = self.drive_c / "e2e" / safe
        if self.workdir.exists():
            shutil.rmtree(self.workdir)
        self.workdir.mkdir(parents=True)
        return self.workdir

    # -- paths ----------------------------------------------------------
    def win_path(self, unix):
        """Windows form of a Unix path: C:\\... inside the prefix, Z:\\... outside."""
        p = Path(unix).resolve()
        try:
            rel = p.relative_to(self.drive_c.resolve())
            return "C:\\" + str(rel).replace("/", "\\") if str(rel) != "." else "C:\\"
        except ValueError:
            return "Z:" + str(p).replace("/", "\\")

    def unix_path(self, win):
        win = win.strip()
        if len(win) >= 2 and win[1] == ":":
            drive = win[0].lower()
            rest = win[2:].replace("\\", "/").lstrip("/")
            base = self.drive_c if drive == "c" else Path("/") if drive == "z" else None
            if base is None:
                base = (self.prefix / "dosdevices" / f"{drive}:").resolve()
            return base / rest
        raise ValueError(f"not a drive path: {win!r}")

    # -- running --------------------------------------------------------
    def _env(self, extra):
        env = dict(self.env)
        if extra:
            env.update({k: str(v) for k, v in extra.items()})
        return env

    def run(self, exe, *args, env=None, timeout=60, cwd=None):
        """Runs a Windows program to its end; returns the CompletedProcess.
        Its output goes through files, not pipes: a Wine service that the
        program happened to start inherits its standard handles and would
        hold a pipe open long after the program has ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(["wine", str(exe), *map(str, args)], env=self._env(env),
                                    cwd=str(cwd or self.workdir or self.drive_c), stdout=out, stderr=err,
                                    start_new_session=True)
            self._started.append(proc)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self._kill(proc)
                raise
            finally:
                if proc in self._started:
                    self._started.remove(proc)
            texts = []
            for f in (out, err):
                f.seek(0)
                texts.append(f.read().decode("utf-8", errors="replace"))
        return subprocess.CompletedProcess(proc.args, proc.returncode, *texts)

    def start(self, exe, *args, env=None, cwd=None):
        """Starts a Windows program in the background; it is stopped after the test."""
        proc = subprocess.Popen(["wine", str(exe), *map(str, args)], env=self._env(env),
                                cwd=str(cwd or self.workdir or self.drive_c),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="replace", start_new_session=True)
        self._started.append(proc)
        return proc

    def start_logged(self, exe, *args, output, env=None, cwd=None):
        """Starts a Windows program in the background with its output going to
        the file output (no pipe that a service it starts could hold open);
        it is stopped after the test."""
        with open(output, "wb") as out:
            proc = subprocess.Popen(["wine", str(exe), *map(str, args)], env=self._env(env),
                                    cwd=str(cwd or self.workdir or self.drive_c), stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self._started.append(proc)
        return proc

    def run_line(self, command_line, env=None, timeout=60):
        """Runs a Windows program with exactly this command line (Wine's own
        start would quote and escape every argument); returns the
        CompletedProcess of the RunLine helper, which ends with the
        program's exit code."""
        return self.run(self.helper("RunLine"), command_line.encode("latin-1").hex(), env=env, timeout=timeout)

    @staticmethod
    def exit_code(run_line_result):
        """The whole 32-bit exit code a RunLine run printed (the host sees 8 bits)."""
        for line in run_line_result.stdout.splitlines():
            if line.startswith("ExitCode="):
                return int(line.split("=", 1)[1])
        raise AssertionError(f"RunLine printed no exit code: {run_line_result.stdout!r} {run_line_result.stderr!r}")

    def run_line_wide(self, command_line, env=None, timeout=60):
        """run_line for a command line that holds characters outside the code
        page: started through the wide call, as the shell starts programs."""
        return self.run(self.helper("RunLine"), "-w", command_line.encode("utf-8").hex(), env=env, timeout=timeout)

    def start_line_wide(self, command_line, env=None):
        """run_line_wide in the background."""
        return self.start(self.helper("RunLine"), "-w", command_line.encode("utf-8").hex(), env=env)

    def run_cmd(self, command, timeout=60):
        """Runs a command of Wine's cmd and returns its standard output."""
        r = subprocess.run(["wine", "cmd", "/c", command], env=self.env, timeout=timeout,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
        return r.stdout

    def helper(self, name):
        return self.bin / f"{name}.exe"

    def _kill(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()

    def stop_started(self):
        for proc in list(self._started):
            self._kill(proc)
        self._started.clear()

    def stray_programs(self):
        """The Windows programs still running in this prefix that are not
        Wine's own (a span copy, an agent, an engine a test started through
        another program): {pid: command line}."""
        strays = {}
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
                argv = (entry / "cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            if f"WINEPREFIX={self.prefix}".encode() not in environ or not argv or not argv[0]:
                continue
            program = argv[0].decode("utf-8", errors="replace")
            if re.match(r"^[A-Za-z]:\\", program) and not program.lower().startswith("c:\\windows\\"):
                strays[int(entry.name)] = " ".join(a.decode("utf-8", errors="replace") for a in argv if a)
        return strays

    def end_strays(self):
        """Ends what a test left running through the programs it started, so
        that the next test does not meet its windows and message boxes."""
        strays = self.stray_programs()
        for pid in strays:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return strays

    def wait_for(self, predicate, timeout=30, step=0.1, what="condition"):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = predicate()
            if value:
                return value
            time.sleep(step)
        raise AssertionError(f"timed out after {timeout}s waiting for {what}")

    def screenshot(self, name):
        """Saves the whole Xvfb screen as a PNG artifact and returns its path."""
        target = self.artifacts / f"{name}.png"
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", str(target)],
                       check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return target


class Stubpack:
    """The package builder, host build."""

    def __init__(self, tool, stub):
        self.tool = Path(tool)
        self.stub = Path(stub)

    def run(self, *args):
        return subprocess.run([str(self.tool), *map(str, args)], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)

    def build(self, out, files, engine=None, *args, stub=None):
        cmd = ["--stub", stub or self.stub, "--files", files, "--out", out]
        if engine:
            cmd += ["--engine", engine]
        r = self.run(*cmd, *args)
        if r.returncode != 0:
            raise AssertionError(f"stubpack failed: {r.stderr}")
        return Path(out)
