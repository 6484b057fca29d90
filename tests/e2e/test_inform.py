"""The news window under Wine: layout on creation and on resizing, the
fonts, the text as plain text without the 32 KiB limit, the button that opens
the address through the shell (in this prefix, UrlRecorder stands in for the
browser) and the addresses that are never opened."""
import shutil
import time

import pytest

from processlib import finish_probe, hexed, probe, recorded_urls, register_url_recorder, start_probe
from uilib import Boxes

NEWS = "Version 2.0 is out.\r\nIt opens files twice as fast and fixes the printing of long tables."


@pytest.fixture(scope="module")
def record_file(wine):
    return register_url_recorder(wine)


@pytest.fixture
def recorder(win, record_file):
    if record_file.exists():
        record_file.unlink()
    yield record_file
    assert probe(win, "running", "winebrowser.exe")["running"] == "0", "a browser was started"


def nothing_recorded(record_file):
    time.sleep(2)  # a shell open would have started the recorder by now
    return recorded_urls(record_file) == []


def inform(win, text=None, address=None, *options):
    args = ["inform"]
    if text:
        args += ["--text-hex", hexed(text)]
    if address:
        args += ["--address-hex", hexed(address)]
    return start_probe(win, *args, *options)


def numbers(value):
    return [int(v) for v in value.split(",")]


def check_layout(report, prefix, with_button):
    cw, ch = numbers(report[prefix + "client"])
    if with_button:
        assert numbers(report[prefix + "text"]) == [3, 0, cw - 3, ch - 43]
        assert numbers(report[prefix + "button"]) == [int((cw - 160) / 2), ch - 33, 160, 25]
    else:
        assert numbers(report[prefix + "text"]) == [3, 0, cw - 3, ch]
        assert report[prefix + "button"] == "none"


def test_news_with_an_address_opens_it_from_the_button(win, recorder):
    boxes = Boxes(win)
    proc = inform(win, NEWS, "  https://example.com/news?v=2  ", "--report", "--resize", "520,420")
    report = proc.read_until("reported")
    check_layout(report, "", True)
    check_layout(report, "resized-", True)
    assert numbers(report["resized-outer"]) == [520, 420]
    assert report["face"] == "Verdana" and report["default"] == "1" and report["focused"] == "1"
    box = boxes.show(cls="VelRichEditBox")
    win.screenshot("news-window")
    assert box["caption"] == "New Version"
    assert box["text"] == NEWS
    assert [b["caption"] for b in box["buttons"]] == ["Download"]
    boxes.press(0, cls="VelRichEditBox")
    assert finish_probe(proc)["result"] == "1"
    assert recorded_urls(recorder, wait=True) == ["https://example.com/news?v=2"]


def test_news_without_an_address_fills_the_window_and_has_no_button(win, recorder):
    boxes = Boxes(win)
    proc = inform(win, NEWS, None, "--report", "--resize", "300,250", "--title-hex", hexed("Neuigkeiten"))
    report = proc.read_until("reported")
    check_layout(report, "", False)
    check_layout(report, "resized-", False)
    box = boxes.show(cls="VelRichEditBox")
    assert box["caption"] == "Neuigkeiten" and box["buttons"] == []
    win.screenshot("news-window-text-only")
    boxes.close(cls="VelRichEditBox")
    assert finish_probe(proc)["result"] == "1"
    assert nothing_recorded(recorder)


def test_closing_the_window_opens_nothing_and_the_owner_stays_enabled(win, recorder):
    boxes = Boxes(win)
    proc = inform(win, NEWS, "http://example.com/", "--owner", "--repeat", "2")
    for _ in range(2):  # a second window in the same process waits for its own closing
        box = boxes.show(cls="VelRichEditBox")
        assert box["owner"] != 0 and box["owner_enabled"]
        boxes.close(cls="VelRichEditBox")
        time.sleep(1)  # until the first one has gone
    out = finish_probe(proc)
    assert out["result"] == ["1", "1"] and out["owner-enabled"] == "1"
    assert nothing_recorded(recorder)


def test_an_empty_text_opens_the_address_at_once_without_a_window(win, recorder):
    out = finish_probe(inform(win, None, " http://example.com/only "))
    assert out["result"] == "1"
    assert recorded_urls(recorder, wait=True) == ["http://example.com/only"]
    assert not Boxes(win).is_open()
    assert finish_probe(inform(win, None, None))["result"] == "0"


@pytest.mark.parametrize("kind", ["file address", "program path", "unc path", "quote"])
def test_addresses_that_are_no_web_addresses_are_never_opened(win, recorder, kind):
    program = win.workdir / "Tool.exe"
    shutil.copy(win.helper("UrlRecorder"), program)  # writes Tool.exe.started when run
    address = {"file address": "file:///" + win.win_path(program).replace("\\", "/"),
               "program path": win.win_path(program),
               "unc path": "\\\\localhost\\C$\\" + win.win_path(program)[3:],
               "quote": 'http://example.com/" "' + win.win_path(program)}[kind]
    # Without text it would be opened at once: it is refused.
    assert finish_probe(inform(win, None, address))["result"] == "0"
    # With text the window shows no button.
    boxes = Boxes(win)
    proc = inform(win, NEWS, address)
    assert boxes.show(cls="VelRichEditBox")["buttons"] == []
    boxes.close(cls="VelRichEditBox")
    assert finish_probe(proc)["result"] == "1"
    assert nothing_recorded(recorder)
    assert not program.with_name("Tool.exe.started").exists()


@pytest.mark.parametrize("font, face", [
    ("Tahoma,8,0", "Verdana"), (",8,0", "Verdana"), ("Arial,20,0", "Arial"), ("Courier New,8,0", "Courier New"),
])
def test_the_news_text_is_verdana_in_place_of_tahoma_always_15_pixels(win, font, face):
    proc = inform(win, NEWS, None, "--font", font, "--report", "--stop-after", "3000")
    out = finish_probe(proc)
    assert out["face"] == face
    # 15 pixels whatever the point size asked for (twips, as the control reports it).
    assert abs(int(out["height"])) == 15 * 15


def test_text_is_plain_and_not_limited_to_32_kib(win):
    rich = "{\\rtf1\\ansi {\\b not bold}}\r\n"
    text = rich + "".join(f"Line {i} of the release notes: faster start, fewer crashes.\r\n" for i in range(700))
    assert len(text) > 40000
    path = win.workdir / "news.txt"
    path.write_bytes(text.encode("cp1252"))
    proc = start_probe(win, "inform", "--text-file", win.win_path(path), "--report", "--stop-after", "3000")
    out = finish_probe(proc)
    assert int(out["length"]) == len(text)


@pytest.mark.parametrize("size", ["0,0", "-50,10", "100000,100000"])
def test_the_window_is_at_least_the_button_strip_and_at_most_the_screen(win, size):
    proc = inform(win, NEWS, "http://example.com/", "--size", size, "--report", "--stop-after", "3000")
    out = finish_probe(proc)
    cw, ch = numbers(out["client"])
    w, h = numbers(out["outer"])
    assert cw >= 160 + 20 and ch >= 43 + 30
    assert w <= 1024 and h <= 768
    check_layout(out, "", True)


@pytest.mark.parametrize("option, quit", [("--quit-after", "reposted 9"), ("--stop-after", None)])
def test_a_quit_or_a_stop_request_closes_the_window(win, option, quit):
    out = finish_probe(inform(win, NEWS, "http://example.com/", option, "2000"))
    assert out["result"] == "1"
    assert out.get("quit") == quit
