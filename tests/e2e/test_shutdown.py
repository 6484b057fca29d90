"""The shut-down step before an update, under Wine: each method on the
stand-in product program, the question "s15" answered by the UI driver, the
limits of the question and of the wait, stop requests, and the agent log."""
import shutil

import pytest

from debuglib import DebugViewer
from processlib import FakeApp, finish_probe, start_probe
from uilib import Boxes

QUESTION = "Please close <B>PROG_NAME</B> so that it can be updated.<P>Press OK when it is closed."


@pytest.fixture
def agent(win):
    """The agent's folder with its settings files and the probe as the agent."""
    folder = win.workdir / "Agent"
    folder.mkdir()
    shutil.copy(win.helper("ProcessProbe"), folder / "ProcessProbe.exe")
    return folder


@pytest.fixture
def app(win):
    return FakeApp(win, win.workdir / "Program Files" / "Product" / "FakeApp.exe")


def write_settings(win, agent, app, method, running="<InstallDir>\\FakeApp.exe"):
    original = ("[Directories]\r\nTargetDir=" + win.win_path(app.exe.parent) + "\r\n"
                "[AutoUpdate]\r\ns15=" + QUESTION + "\r\n"
                "[MsgBox]\r\nAttention=Update\r\nBtnText=|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|\r\n")
    info = "[NewSetup]\r\nRunningProcess=" + running + "\r\n"
    if method is not None:
        info += "ShutDownMethod=" + method + "\r\n"
    (agent / "Product.original").write_bytes(original.encode("cp1252"))
    (agent / "Product.info").write_bytes(info.encode("cp1252"))


def shut_down(win, agent, *options):
    return start_probe(win, "shutdown", win.win_path(agent), *options, exe=agent / "ProcessProbe.exe")


def agent_log(agent):
    path = agent / "X_ProcessProbe.log"
    return [line[26:] for line in path.read_text().splitlines()] if path.exists() else []  # after date, thread and marker


@pytest.mark.parametrize("method, received, end, stopped, proceed, still_running", [
    ("Using WM_CLOSE", ["WM_CLOSE 15 255 FakeApp", "end close"], "ended", "1", "1", False),
    ("Using WM_QUIT", ["WM_QUIT 15 255", "end quit"], "ended", "1", "1", False),
    ("Using Terminate Process", [], "ended", "1", "1", False),
    ("Don't Shut Down", [], "left running", "0", "1", True),
    # Any other text, also in other letter case: nothing posted, but the wait.
    ("using wm_close", [], "still running at the time limit", "0", "0", True),
    (None, [], "still running at the time limit", "0", "0", True),
])
def test_each_method_on_the_running_program(win, agent, app, method, received, end, stopped, proceed,
                                            still_running):
    app.start("close")
    write_settings(win, agent, app, method)
    with DebugViewer(win) as viewer:
        out = finish_probe(shut_down(win, agent, "--limit", "3000"))
        channel = viewer.lines()
    assert out["path"] == app.path
    assert (out["end"], out["stopped"], out["proceed"]) == (end, stopped, proceed)
    if not still_running:
        app.wait_end()
    assert app.running() == still_running
    assert app.lines()[2:] == received
    assert agent_log(agent)[0] == f"Shut Down Process() - START  ({app.path})  Method: {method or ''}"
    assert agent_log(agent)[-1] == "Shut Down Process() - END"
    assert [l.split(" ", 1)[1] for l in channel if "PerformAutoUpdate" in l] == [
        "==== PerformAutoUpdate-8 ====", "==== PerformAutoUpdate-9 ===="]


def test_two_instances_both_get_the_close_and_are_both_waited_for(win, agent, app):
    first = app.start("close")
    second = FakeApp(win, app.exe).start("close")
    elsewhere = FakeApp(win, win.workdir / "Elsewhere" / "FakeApp.exe").start("close")
    write_settings(win, agent, app, "Using WM_CLOSE")
    out = finish_probe(shut_down(win, agent))
    assert (out["end"], out["stopped"], out["proceed"]) == ("ended", "1", "1")
    for instance in (first, second):
        instance.wait_end()
        assert instance.lines()[2:] == ["WM_CLOSE 15 255 FakeApp", "end close"]
    assert elsewhere.running() and elsewhere.lines()[1:] == ["ready"]


def test_a_program_without_a_window_makes_the_step_fail_at_its_limit(win, agent, app):
    app.start("hidden")
    write_settings(win, agent, app, "Using WM_CLOSE")
    out = finish_probe(shut_down(win, agent, "--limit", "3000"))
    assert (out["end"], out["stopped"], out["proceed"]) == ("still running at the time limit", "0", "0")
    assert app.running() and app.lines()[1:] == ["ready"]
    assert "Shut Down Process() - NOT SHUT DOWN: still running at the time limit" in agent_log(agent)


@pytest.mark.parametrize("option, end, quit", [
    ("--stop-after", "stopped by a stop request", None),
    ("--quit-after", "stopped by a stop request", "reposted 9"),
])
def test_a_stop_request_ends_the_wait(win, agent, app, option, end, quit):
    app.start("ignore")
    write_settings(win, agent, app, "Using WM_CLOSE")
    out = finish_probe(shut_down(win, agent, option, "2000"))
    assert (out["end"], out["proceed"]) == (end, "0")
    assert out.get("quit") == quit
    assert app.running()


def test_the_question_names_the_program_and_goes_away_when_it_has_been_closed(win, agent, app):
    app.start("close")
    write_settings(win, agent, app, "Issue a Message Box")
    boxes = Boxes(win)
    with DebugViewer(win) as viewer:
        proc = shut_down(win, agent)
        box = boxes.show()
        win.screenshot("shutdown-question")
        assert box["caption"] == "Update"
        assert box["text"] == ("Update\r\n\r\nPlease close FakeApp.exe so that it can be updated.\r\n"
                               "Press OK when it is closed.\r\n")
        assert [b["caption"] for b in box["buttons"]] == ["&OK", "&Cancel"]
        # OK while the program still runs: asked again.
        boxes.press(0)
        boxes.drive("sleep", "500")
        boxes.show()
        app.stop()  # the user closes the program: the question closes itself
        out = finish_probe(proc)
        channel = viewer.lines()
    assert not boxes.is_open()
    assert (out["end"], out["stopped"], out["proceed"]) == ("ended", "1", "1")
    assert channel[0] == "s1=" + QUESTION.replace("PROG_NAME", "FakeApp.exe") + "<"


@pytest.mark.parametrize("answer, options, end", [
    ("cancel", [], "the user gave up"),
    ("nothing", ["--limit", "3000"], "still running at the time limit"),
    ("nothing", ["--stop-after", "2500"], "stopped by a stop request"),
    ("nothing", ["--quit-after", "2500"], "stopped by a stop request"),
])
def test_the_question_has_a_way_out_a_limit_and_ends_at_a_stop(win, agent, app, answer, options, end):
    app.start("close")
    write_settings(win, agent, app, "Issue a Message Box")
    boxes = Boxes(win)
    proc = shut_down(win, agent, *options)
    boxes.show()
    if answer == "cancel":
        boxes.press_caption("Cancel")
    out = finish_probe(proc)  # otherwise the question closes itself
    assert not boxes.is_open()
    assert (out["end"], out["stopped"], out["proceed"]) == (end, "0", "0")
    assert app.running() and app.lines()[1:] == ["ready"]  # never sent anything


def test_no_question_when_the_program_does_not_run(win, agent, app):
    app.exe.parent.mkdir(parents=True, exist_ok=True)
    write_settings(win, agent, app, "Issue a Message Box")
    out = finish_probe(shut_down(win, agent))
    assert (out["end"], out["stopped"], out["proceed"]) == ("ended", "0", "1")
    assert not Boxes(win).is_open()
