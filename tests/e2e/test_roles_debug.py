"""Role selection under Wine, proven through the start-up, role and exit lines:
the debug channel of every role as a viewer receives it (long lines in pieces
of 128 characters) and the agent log of the agent roles."""
import datetime
import re
import shutil

import pytest

from debuglib import DebugViewer

AGENT = ("--auto-update-prog", "--agent-exe", "ProdAgent.exe", "--agent-log", "--no-payload")
LONG = "/x=" + "L" * 150  # makes every line with the command line longer than 128

# date and time (two digits each, the user's separators), the thread id
# right-aligned in 5, the marker, the message
LOG_LINE = re.compile(r"^(\d\d)(\D+)(\d\d)\2(\d\d) (\d\d)(\D+)(\d\d)\6(\d\d) ([ \d]{4}\d)(.{3})(.*)$")


def build(win, stubpack, path, *args):
    files = win.workdir / "payload"
    if not files.exists():
        files.mkdir()
        shutil.copy(win.helper("FakeEngine"), files / "FakeEngine.exe")
    path.parent.mkdir(parents=True, exist_ok=True)
    return stubpack.build(path, files, "FakeEngine.exe", *args)


def channel_lines(viewer, exe):
    """The lines of the process that ran exe, from its start line to its end
    line (they start with its process id)."""
    path = viewer.win.win_path(exe)
    lines = viewer.lines()
    marker = " ==== STUB START ====> "
    starts = [l for l in lines if marker in l and l.split(marker, 1)[1].startswith((f'"{path}"', f"{path} "))]
    assert starts, f"no start line of {path}"
    pid = starts[-1].split(" ", 1)[0]
    assert pid.isdigit()
    out, mine = [], False
    for line in lines:
        if line.startswith(pid + " ==== STUB START"):
            mine = True
        if mine:
            out.append(line)
        if mine and line.startswith(pid + " ==== STUB END"):
            mine = False
    return pid, out


def assert_start_and_end(viewer, exe, agent_flag, params=LONG):
    pid, lines = channel_lines(viewer, exe)
    path = viewer.win.win_path(exe)
    # The start line with the raw command line, program part included, then
    # the agent flag; at the end the end line and an empty line.
    raw = lines[0][len(pid + " ==== STUB START ====> "):]
    assert raw in (f'"{path}" {params}<', f"{path} {params}<"), raw
    assert lines[1] == f"{pid} ==== ThisIs_AutoUpdateProg={agent_flag}"
    assert lines[-1] == f"{pid} ==== STUB END ====> {raw}"
    assert f"{pid} ==== STUB END ====> {raw}\r\n\r\n" in viewer.text()
    # The long lines came in pieces of 128, the line end in the last one.
    for piece in viewer.pieces():
        assert len(piece) <= 128
        assert len(piece) == 128 or piece.endswith(b"\r\n"), piece
    start = f"{pid} ==== STUB START ====> {raw}\r\n".encode("latin-1")
    joined = b"".join(viewer.pieces())
    at = joined.index(start)
    sizes, n = [], 0
    for piece in viewer.pieces():
        if at <= n < at + len(start):
            sizes.append(len(piece))
        n += len(piece)
    assert sizes[:-1] == [128] * (len(sizes) - 1) and len(sizes) >= 2
    assert sizes[-1] == len(start) - 128 * (len(sizes) - 1)
    return pid, raw[:-1]


def log_runs(path):
    """The (marker, message) pairs of a log file that processes wrote at the
    same time, one list per thread id in the order they first wrote."""
    raw = path.read_bytes()
    runs = {}
    for line in raw.decode("latin-1").split("\r\n")[:-1]:
        m = LOG_LINE.match(line)
        assert m, line
        runs.setdefault(m.group(9), []).append((m.group(10), m.group(11)))
    return list(runs.values())


def log_lines(path, separators=None):
    """The (marker, message) pairs of a log file, every line's form checked:
    CR LF after each, the separators the same on every line (and the given
    ones), one thread id through each run (which starts two lines before its
    "=== START ===")."""
    raw = path.read_bytes()
    assert raw.endswith(b"\r\n")
    matches = [LOG_LINE.match(line) for line in raw.decode("latin-1").split("\r\n")[:-1]]
    assert all(matches), raw
    seps = {(m.group(2), m.group(6)) for m in matches}
    assert len(seps) == 1 and (separators is None or seps == {separators}), seps
    starts = [i - 2 for i, m in enumerate(matches) if m.group(11).startswith("=== START === ")]
    assert starts and starts[0] == 0, raw
    for begin, end in zip(starts, starts[1:] + [len(matches)]):
        tids = {m.group(9) for m in matches[begin:end]}
        assert len(tids) == 1, tids
        tid = tids.pop()
        assert tid == tid.strip().rjust(5) and tid.strip().isdigit(), tid
    return [(m.group(10), m.group(11)) for m in matches]


def agent_run_log(win, exe, raw, marker, middle):
    """The (marker, message) pairs one agent run logs, "Agent Version=" left out."""
    path = win.win_path(exe)
    return ([(marker, ""), (marker, ""), (marker, f"=== START === {path}"), (marker, f"CommandLine={raw}")]
            + [(marker, m) for m in middle]
            + [(marker, f"=== EXIT === {path}"), (marker, "")])


@pytest.fixture
def viewer(win):
    v = DebugViewer(win).start()
    v.win = win
    yield v
    v.stop()


def close_window(win, window_class):
    """Two close requests: the first only asks a download to stop, the second
    closes the window."""
    query = win.helper("WinQuery")
    assert win.run(query, "wait", window_class, timeout=60).returncode == 0, window_class
    win.run(query, "close", window_class, timeout=60)
    win.run(query, "close", window_class, timeout=60)


def end_span_copy(win, name):
    """A span starter made of an agent file leaves its copy running the agent's
    timer: closed here, it deletes itself (its log, written after that, keeps
    its folder)."""
    close_window(win, f".AutoUpdate.Y_{name}")
    win.wait_for(lambda: not list(win.temp.glob(f"SETUP_*/Y_{name}.exe")), timeout=60,
                 what="the span copy to delete itself")


# What the main window logs for the two close requests of close_window.
CLOSED = [".. CloseMainWindow() - Start", ".. CloseMainWindow() - End"] * 2 + [
    ".. DestroyMainWindow() - Start", ".. DestroyMainWindow() - End"]


def without_version(lines, runs=1):
    """The "Agent Version=" line of each run checked and taken out."""
    versions = [l for l in lines if l[1].startswith("Agent Version=")]
    pattern = r"Agent Version=\d+\.\d+\.\d+\.\d+"
    assert len(versions) == runs and all(re.fullmatch(pattern, v[1]) for v in versions), versions
    return [l for l in lines if l not in versions]


def test_launcher_writes_its_lines_and_no_log_without_the_agent_bit(win, stubpack, viewer):
    setup = build(win, stubpack, win.workdir / "Setup.exe", "--agent-log")
    assert win.run(setup, LONG, timeout=120).returncode == 0
    assert_start_and_end(viewer, setup, "FALSE")
    assert list(win.workdir.glob("*.log")) == []


def test_span_starter_ends_at_once_with_its_lines(win, stubpack, viewer):
    starter = build(win, stubpack, win.workdir / "Third.exe", "--span-disks", *AGENT)
    assert win.run(starter, LONG, timeout=120).returncode == 0  # no main window to close
    end_span_copy(win, "Third")
    _, raw = assert_start_and_end(viewer, starter, "TRUE")
    lines = without_version(log_lines(win.workdir / "X_Third.log"))
    assert lines == agent_run_log(win, starter, raw, "   ", [
        "DoRunStubWin() --- Start", "X_ExeIsRunning=FALSE", "ThisIs_Plain_AutoUpdate_Exe=FALSE",
        "ThisIs_X_AutoUpdate_Exe=FALSE", "DoRunStubWin() --- End"])


def test_a_third_name_runs_the_launcher_role_driven_by_the_agent_timer(win, stubpack, viewer):
    third = build(win, stubpack, win.workdir / "Third.exe", *AGENT)
    proc = win.start(third, "/SleepX=600", LONG)  # no update check before it is closed
    close_window(win, ".AutoUpdate.Third")
    assert proc.wait(timeout=60) == 0
    _, raw = assert_start_and_end(viewer, third, "TRUE", params="/SleepX=600 " + LONG)
    lines = without_version(log_lines(win.workdir / "X_Third.log"))
    assert lines == agent_run_log(win, third, raw, "   ", [
        "DoRunStubWin() --- Start", "X_ExeIsRunning=FALSE", "ThisIs_Plain_AutoUpdate_Exe=FALSE",
        "ThisIs_X_AutoUpdate_Exe=FALSE", *CLOSED, "DoRunStubWin() --- End"])


def test_plain_agent_starts_its_x_copy_and_both_log_into_one_file(win, stubpack, viewer):
    folder = win.workdir / "Prod"
    plain = build(win, stubpack, folder / "ProdAgent.exe", *AGENT)
    x_copy = folder / "X_ProdAgent.exe"
    # The copy's first check far away: it only lives until it is closed.
    assert win.run(plain, "/DELAY=600", LONG, timeout=120).returncode == 0
    _, plain_raw = assert_start_and_end(viewer, plain, "TRUE", params="/DELAY=600 " + LONG)
    close_window(win, ".AutoUpdate.X_ProdAgent")
    win.wait_for(lambda: not x_copy.exists(), timeout=60, what="the X_ copy to delete itself")
    assert plain.exists() and folder.exists()

    x_command = f"{win.win_path(x_copy)} /SleepX=600"
    plain_run, x_run = [without_version(run) for run in log_runs(folder / "X_ProdAgent.log")]
    assert plain_run == agent_run_log(win, plain, plain_raw, "   ", [
        "DoRunStubWin() --- Start", "X_ExeIsRunning=FALSE", "ThisIs_Plain_AutoUpdate_Exe=TRUE",
        "ThisIs_X_AutoUpdate_Exe=FALSE", "CreateAndRun_X_Exe() --- Start", "Wait 0 SEC", "Create X_ File ",
        f"WinExec: {x_command}", "CreateAndRun_X_Exe() --- End", "HandleParamOK() --- Start",
        "HandleParamOK() --- End", "DoRunStubWin() --- End"])
    assert x_run == agent_run_log(win, x_copy, x_command, " X ", [
        "DoRunStubWin() --- Start", "X_ExeIsRunning=FALSE", "ThisIs_Plain_AutoUpdate_Exe=FALSE",
        "ThisIs_X_AutoUpdate_Exe=TRUE", "CheckTestMode", "WinMain", *CLOSED, "DeleteMySelf",
        "DoRunStubWin() --- End"])


def test_span_copy_deletes_itself_and_its_folder_at_the_end(win, stubpack, viewer):
    # The span copy runs from the temporary folder its starter made for it.
    folder = win.temp / "SETUP_4711"
    copy = build(win, stubpack, folder / "Y_Setup.exe")
    assert win.run(copy, "/SpanCdLvl=2", timeout=120).returncode == 0
    # The batch removes itself last, a moment after the folder.
    win.wait_for(lambda: not folder.exists() and not (win.temp / "_DEL_ME_.BAT").exists(), timeout=60,
                 what="the span copy, its folder and the batch to go")


@pytest.fixture
def separators(win):
    """Sets the user's date and time separators to "-" and "." for one test."""
    probe = win.helper("ServiceProbe")
    r = win.run(probe, "separators", "-", ".", timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    old = r.stdout.split()
    yield "-", "."
    assert win.run(probe, "separators", *old, timeout=60).returncode == 0


def test_agent_log_stamps_lines_with_the_local_time_and_the_users_separators(win, stubpack, viewer, separators):
    starter = build(win, stubpack, win.workdir / "Third.exe", "--span-disks", *AGENT)
    before = datetime.datetime.now().replace(microsecond=0)
    assert win.run(starter, LONG, timeout=120).returncode == 0
    after = datetime.datetime.now()
    end_span_copy(win, "Third")
    log = win.workdir / "X_Third.log"
    log_lines(log, separators)  # every line in the exact form
    for line in log.read_bytes().decode("latin-1").split("\r\n")[:-1]:
        # day, month and two-digit year, then 24-hour time
        stamp = datetime.datetime.strptime(line[:17], "%d-%m-%y %H.%M.%S")
        assert before <= stamp <= after, line
