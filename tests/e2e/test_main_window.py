"""The main window under Wine, as a person and another program see it: its
size, place and children during a long extraction (with a screenshot), the
right-to-left layout, the two close requests, the answer to
"QueryCancelAutoPlay" while volumes are read, and an agent's private
messages and monitor notifications."""
import json
import random

from setuplib import Probe, engine_env, make_payload, make_setup, read_reports, report_path, temp_left

WM_CLOSE = 0x0010
WS_VISIBLE = 0x10000000
WS_EX_RTLREADING = 0x2000
SS_RIGHT = 0x2
MAIN_STYLE = 0x02C80000  # caption, system menu, clip children
NO_STYLE = 0x00010000 | 0x00020000 | 0x00040000  # no maximise or minimise box, no sizing border


def _long_payload(win, count=4000, size=8192):
    rng = random.Random(5)
    files = {f"File{i:05d}.dat": bytes(rng.getrandbits(8) for _ in range(64)) * (size // 64) for i in range(count)}
    return make_payload(win, "long-payload", files)


def _child(desc, cls):
    return next(c for c in desc["children"] if c["class"].lower() == cls.lower())


def _bars(desc):
    """The main bar and the activity bar (told apart by their width)."""
    bars = sorted((c for c in desc["children"] if c["class"].lower() == "msctls_progress32"),
                  key=lambda c: -c["width"])
    assert len(bars) == 2, desc
    return bars


def _place(c):
    return (c["left"], c["top"], c["width"], c["height"])


def test_progress_window_during_a_long_extraction_and_two_close_requests(win, stubpack):
    setup = make_setup(win, stubpack, payload=_long_payload(win))
    probe = Probe(win, win.win_path(setup))
    proc = win.start(setup, env=engine_env(win))

    probe.progress(1)
    desc = probe.describe(visible=True)
    shot = win.screenshot("progress-window")

    rect, work = desc["rect"], desc["work"]
    assert (rect["right"] - rect["left"], rect["bottom"] - rect["top"]) == (492, 110)
    assert rect["left"] == work["left"] + (work["right"] - work["left"] - 492) // 2
    assert rect["top"] == work["top"] + (work["bottom"] - work["top"] - 110) // 2
    assert desc["style"] & MAIN_STYLE == MAIN_STYLE and desc["style"] & NO_STYLE == 0
    assert desc["title"] == "Torvix Installation Suite"
    label = _child(desc, "Static")
    bar, activity = _bars(desc)
    assert _place(label) == (70, 20, 340, 18) and label["visible"]
    assert label["text"] == "Extracting Files..."
    assert _place(bar) == (70, 38, 392, 13) and bar["visible"]
    assert (bar["low"], bar["high"]) == (0, 4001), "the range is the package's record count"
    assert 0 < bar["pos"] <= 4001
    assert _place(activity) == (416, 20, 46, 13) and not activity["visible"]
    assert shot.stat().st_size > 0

    assert probe.send(WM_CLOSE) == 0
    again = probe.describe()
    assert again["visible"], "the first close request only asks a download to stop"
    probe.send(WM_CLOSE)
    assert proc.wait(timeout=60) == 1602 & 0xFF, "closed by the user: the cancelled code (its low 8 bits)"
    assert read_reports(win) == [], "the run ended with the window: no engine"
    assert temp_left(win) == []


def test_right_to_left_layout_and_autoplay_refused_while_volumes_are_read(win, stubpack):
    languages = win.workdir / "Languages.txt"
    languages.write_bytes(b"[English]\r\nCharset=177\r\ns0=Setup RTL\r\n")
    noise = random.Random(5)
    payload = make_payload(win, files={"A.bin": noise.randbytes(300000), "B.bin": noise.randbytes(300000)})
    setup = make_setup(win, stubpack, "--language", languages, "--volume-size", stubpack.stub.stat().st_size + 200000,
                       payload=payload)
    assert (win.workdir / "Setup.exe.002").exists()
    probe = Probe(win, win.win_path(setup))
    proc = win.start(setup, "/hide", env=engine_env(win, sleep_ms=3000))

    desc = win.wait_for(lambda: (d := probe.describe()) and _child(d, "Static")["text"] and d, timeout=60,
                        what="the status line's text")
    assert desc["title"] == "Setup RTL"
    label = _child(desc, "Static")
    assert _place(label) == (122, 20, 340, 18)
    assert label["exstyle"] & WS_EX_RTLREADING and label["style"] & SS_RIGHT
    assert _place(_bars(desc)[1]) == (70, 20, 46, 13)
    assert not desc["visible"], "a silent run never shows the window"

    win.wait_for(report_path(win).exists, timeout=60, what="the engine's start")
    assert probe.send("reg:QueryCancelAutoPlay") == 1
    assert proc.wait(timeout=60) == 0
    [call] = read_reports(win)
    assert set(call["FILES"]) == {"FakeEngine.exe", "A.bin", "B.bin"}
    assert temp_left(win) == []


def test_agent_private_messages_and_monitor_notifications(win, stubpack):
    agent = stubpack.build(win.workdir / "X_ProdAgent.exe", make_payload(win), "FakeEngine.exe", "--auto-update-prog",
                           "--agent-exe", "ProdAgent.exe", "--no-payload")
    cls = ".AutoUpdate.X_ProdAgent"
    probe = Probe(win, cls)
    proc = win.start(agent, "/SleepX=600")  # no update check while the test runs
    probe.describe()
    stop = win.workdir / "monitor-stop"
    monitor = win.start(win.helper("MainWindowProbe"), "monitor", cls, win.win_path(stop))
    assert monitor.stdout.readline().strip() == "registered"

    assert probe.send("reg:QueryCancelAutoPlay") == 0, "no volumes are read: default processing"
    # A command that sets and one that answers: ProbeSecondsInterval.
    assert probe.send(1125, 12, 77) == 0
    assert probe.send(1125, 8, 0) == 77
    assert probe.send(1123, 5, 0) == 0
    assert probe.send(WM_CLOSE) == 0
    assert probe.describe()["title"] is not None, "the first close request leaves the window"
    probe.send(WM_CLOSE)
    assert proc.wait(timeout=60) == 0
    out, _ = monitor.communicate(timeout=60)
    seen = json.loads(out.strip().splitlines()[-1])
    assert seen["notifications"] == [[50, 0], [51, 1125], [43, 0]]
    assert seen["handle_matches"]
