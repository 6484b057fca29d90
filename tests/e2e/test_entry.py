"""Start-up and the single-instance key: a launcher's key is its full path,
an agent's key is its file name. The first instance is held still (its
window thread suspended) while the second one starts, so nothing here
depends on how fast Wine starts a process."""
import shutil

import pytest


class Windows:
    """The WinQuery helper: top-level windows by class, seen from inside Wine."""

    def __init__(self, win):
        self.win = win
        self.exe = win.helper("WinQuery")

    def query(self, *args):
        return self.win.run(self.exe, *args, timeout=60)

    def start(self, *args):
        """Starts a long-running query and returns once it has begun looking."""
        proc = self.win.start(self.exe, *args)
        first = proc.stdout.readline().strip()
        assert first in ("waiting", "watching"), first
        return proc

    def wait(self, window_class):
        r = self.query("wait", window_class)
        assert r.returncode == 0, f"no window of class {window_class!r}"

    def suspend(self, window_class):
        assert self.query("suspend", window_class).returncode == 0

    def resume(self, window_class):
        assert self.query("resume", window_class).returncode == 0


@pytest.fixture
def windows(win):
    return Windows(win)


def _package(win, stubpack, folder, name="Setup.exe", *args):
    files = win.workdir / "payload"
    if not files.exists():
        files.mkdir()
        shutil.copy(win.helper("FakeEngine"), files / "FakeEngine.exe")
    folder.mkdir(parents=True, exist_ok=True)
    return stubpack.build(folder / name, files, "FakeEngine.exe", *args)


def test_second_start_from_the_same_path_ends_at_once(win, stubpack, windows):
    setup = _package(win, stubpack, win.workdir / "one")
    key = win.win_path(setup)
    first = win.start(setup)
    windows.wait(key)
    windows.suspend(key)
    try:
        stop = win.workdir / "stop"
        watcher = windows.start("watch", key, win.win_path(stop))
        second = win.run(setup, timeout=60)
        stop.write_text("")
        most, _ = watcher.communicate(timeout=30)
        assert second.returncode == 0
        assert most.strip() == "1", "the second start made a main window of its own"
        assert first.poll() is None
    finally:
        windows.resume(key)
    assert first.wait(timeout=60) == 0


def test_copies_in_two_folders_both_run(win, stubpack, windows):
    a = _package(win, stubpack, win.workdir / "a")
    b = win.workdir / "b" / "Setup.exe"
    b.parent.mkdir()
    shutil.copy(a, b)
    key_a, key_b = win.win_path(a), win.win_path(b)
    first = win.start(a)
    windows.wait(key_a)
    windows.suspend(key_a)
    try:
        waiter = windows.start("wait", key_b)
        second = win.start(b)
        out, _ = waiter.communicate(timeout=60)
        assert waiter.returncode == 0 and out.strip() == "found", "the copy in the other folder did not run"
        assert first.poll() is None
        assert second.wait(timeout=60) == 0
    finally:
        windows.resume(key_a)
    assert first.wait(timeout=60) == 0


def test_x_agent_key_is_its_file_name_so_a_copy_elsewhere_ends_at_once(win, stubpack, windows):
    args = ("--auto-update-prog", "--agent-exe", "ProdAgent.exe", "--no-payload")
    a = _package(win, stubpack, win.workdir / "a", "X_ProdAgent.exe", *args)
    b = win.workdir / "b" / "X_ProdAgent.exe"
    b.parent.mkdir()
    shutil.copy(a, b)
    key = ".AutoUpdate.X_ProdAgent"
    first = win.start(a)
    windows.wait(key)
    # The agent lives until it is told to stop, so the second start can only
    # end on its own when the key stopped it.
    assert win.run(b, timeout=60).returncode == 0
    assert first.poll() is None
    assert windows.query("count", key).stdout.strip() == "1"
    windows.query("close", key)  # the first request only asks a download to stop
    windows.query("close", key)
    assert first.wait(timeout=60) == 0
