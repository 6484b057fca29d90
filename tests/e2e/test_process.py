"""Finding a program by its path, its main window, closing, quitting,
terminating and waiting for it, under Wine, on the stand-in product program."""
import pytest

from debuglib import DebugViewer
from processlib import FakeApp, finish_probe, probe, start_probe


@pytest.fixture
def app(win):
    return FakeApp(win, win.workdir / "App Folder With A Long Name" / "FakeApp.exe")


def test_a_program_is_found_by_its_path_in_any_case_short_form_quotes_or_by_name(win, app):
    app.start()
    short = probe(win, "short", app.path)["short"]
    assert short and short != app.path
    cases = [(app.path, "1"), (app.path.lower(), "1"), (app.path.upper(), "1"), (short, "1"),
             (f'"{app.path}"', "1"), (f'  "{short}" ', "1"), ("fakeapp.exe", "1"),
             (app.path.replace("FakeApp.exe", "Other.exe"), "0"), ("", "0")]
    for path, running in cases:
        assert probe(win, "running", path)["running"] == running, path
    assert probe(win, "find", app.path)["pid"] == str(app.pid())
    # Acting routines take no bare name: FindProgramProcess without names.
    assert probe(win, "find", "FakeApp.exe")["pid"] == "0"
    assert probe(win, "find", "FakeApp.exe", "names")["pid"] == str(app.pid())


def test_the_window_owning_the_dialogs_is_the_main_window_and_gets_the_close(win, app):
    app.start("dialogs")
    out = probe(win, "mainwindow", app.path)
    scores = {w.split("|")[0]: int(w.split("|")[1]) for w in out["window"]}
    # The input method's window of the thread takes no part.
    assert scores == {"FakeApp Main": 11, "FakeApp Dialog 1": 3, "FakeApp Dialog 2": 3}
    assert out["main"] == "FakeApp Main"
    # The quotes around a path are removed by every routine.
    assert probe(win, "close", f'"{app.path}"')["result"] == "1"
    app.wait_end()
    assert app.lines()[2:] == ["WM_CLOSE 15 255 FakeApp Main", "end close"]


@pytest.mark.parametrize("mode", ["hidden", "nowindow"])
def test_a_program_without_a_main_window_is_sent_nothing(win, app, mode):
    app.start(mode)
    assert probe(win, "mainwindow", app.path)["main"] == "none"
    assert probe(win, "close", app.path)["result"] == "0"
    assert probe(win, "quit", app.path)["result"] == "0"
    assert probe(win, "running", app.path)["running"] == "1"
    assert app.lines()[1:] == ["ready"]


def test_quit_posts_wm_quit_to_the_main_window(win, app):
    app.start()
    assert probe(win, "quit", app.path)["result"] == "1"
    app.wait_end()
    assert app.lines()[2:] == ["WM_QUIT 15 255", "end quit"]


def test_a_program_of_the_same_name_in_another_folder_is_never_acted_upon(win, app):
    other = FakeApp(win, win.workdir / "Elsewhere" / "FakeApp.exe").start("close")
    assert probe(win, "running", app.path)["running"] == "0"
    assert probe(win, "running", "FakeApp.exe")["running"] == "1"  # the bare name finds it
    for action in ("close", "quit", "terminate"):
        assert probe(win, action, app.path)["result"] == "0", action
    assert probe(win, "wait", app.path)["wait"] == "ended"
    assert other.running() and other.lines()[1:] == ["ready"]


def test_close_reaches_every_instance_and_the_wait_follows_each(win, app):
    first = app.start("close")
    second = FakeApp(win, app.exe).start("ignore")  # same path, refuses to close
    ids = {m.split("|")[0] for m in probe(win, "list", app.path)["match"]}
    assert ids == {str(first.pid()), str(second.pid())}
    assert probe(win, "close", app.path)["result"] == "1"
    first.wait_end()
    assert "WM_CLOSE 15 255 FakeApp" in first.lines() and "WM_CLOSE 15 255 FakeApp" in second.lines()
    assert probe(win, "wait", app.path, "--limit", "2500")["wait"] == "timed out"
    waiting = start_probe(win, "wait", app.path, "--limit", "120000")
    second.stop()
    assert finish_probe(waiting)["wait"] == "ended"


def test_terminate_ends_every_instance_and_writes_a_debug_line_for_each(win, app):
    first = app.start("ignore")
    second = FakeApp(win, app.exe).start("ignore")
    with DebugViewer(win) as viewer:
        assert probe(win, "terminate", app.path.lower())["result"] == "1"
        first.wait_end()
        second.wait_end()
        missing = app.path.replace("FakeApp.exe", "Missing.exe")
        assert probe(win, "terminate", missing)["result"] == "0"
        lines = viewer.lines()
    # Terminated: neither wrote its end.
    assert not first.ended() and not second.ended()
    pids = sorted([first.pid(), second.pid()])
    assert sorted(lines[:2]) == sorted(f"PID={p}\t   Exists=TRUE\t  >{app.path.lower()}<" for p in pids)
    assert lines[2] == f"PID=0\t   Exists=FALSE\t  >{missing}<"


def test_waits_end_at_their_limit_at_a_stop_request_and_at_a_quit(win, app):
    app.start("ignore")
    assert probe(win, "wait", app.path, "--limit", "2000")["wait"] == "timed out"
    out = probe(win, "wait", app.path, "--stop-after", "1500")
    assert out["wait"] == "stopped" and out["events"] == ["stop-requested"]
    out = probe(win, "wait", app.path, "--quit-after", "1500")
    assert out["wait"] == "stopped" and out["quit"] == "reposted 9"
    assert app.running()
    app.stop()
    assert probe(win, "wait", app.path)["wait"] == "ended"


def test_waiting_while_a_window_exists(win, app):
    # Neither class nor title would match every window: it returns at once.
    assert probe(win, "waitwindow", "-", "-")["wait"] == "ended"
    assert probe(win, "waitwindow", "NoSuchClass", "-")["wait"] == "ended"
    app.start()
    assert probe(win, "waitwindow", "FakeAppWindow", "FakeApp", "--limit", "1500")["wait"] == "timed out"
    assert probe(win, "waitwindow", "-", "FakeApp", "--stop-after", "1000")["wait"] == "stopped"
    waiting = start_probe(win, "waitwindow", "FakeAppWindow", "-")
    app.stop()
    assert finish_probe(waiting)["wait"] == "ended"
