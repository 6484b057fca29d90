"""The setup run under Wine, as a user starts a package: the engine's exact
command line, its show state and exit code, the report atom and the wait
for the engine's dialog, the space question, the checksum error for a
changed byte and for a damaged record, and no temporary files left on any
path. Every run has fixed pauses of about five seconds, so each test checks
as much as one run shows."""
import re
import shutil

from debuglib import DebugViewer
from setuplib import (ENGINE, Probe, RegistryTemp, SmallDrive, change_byte, engine_env, make_setup, payload_records,
                      read_reports, setup_folder, temp_left, thread_token, temp_path)
from uilib import Boxes


def _installed_product(win, folder):
    """The installed-settings and info files beside the launcher, naming two
    shortcuts of which the info file asks to remove only the start-up one."""
    startup = folder / "StartUp.lnk"
    check = folder / "CheckForUpdate.lnk"
    startup.write_text("link")
    check.write_text("link")
    (folder / "Product.original").write_text(
        f"[UnInstall]\r\nStartUpLink={win.win_path(startup)}\r\nCheckforNewUpdateLink={win.win_path(check)}\r\n")
    (folder / "Product.info").write_text(
        "[NewSetup]\r\nRemoveStartUpShortcut=1\r\nRemoveCheckForNewUpdateShortcut=0\r\n")
    return startup, check


def test_foreground_run_starts_the_engine_shown_passes_its_exit_code_and_acts_on_its_report(win, stubpack):
    setup = make_setup(win, stubpack, "--engine-params", "/silent", "--info-file", "Product.info")
    startup, check = _installed_product(win, win.workdir)
    watch = Probe(win, win.win_path(setup)).watch()
    r = win.run(setup, env=engine_env(win, exit=5, delete_atom=True, dialog_ms=1500), timeout=60)
    seen = watch()

    assert r.returncode == 5, "the engine's exit code is the launcher's"
    [call] = read_reports(win)
    folder = setup_folder(win, setup)
    token = thread_token(call["CMDLINE"])
    assert call["CMDLINE"] == f'{folder}\\{ENGINE} /silent /TH_ID={token} /OriginExe="{win.win_path(setup)}"'
    assert call["SELF"] == f"{folder}\\{ENGINE}"
    assert call["SHOW"] == "5", "a foreground run starts the engine shown"
    assert call["FILES"] == {ENGINE: win.helper("FakeEngine").stat().st_size, "ReadMe.txt": 16, "Data.bin": 16384}
    assert (win.workdir / "dialog-done").exists(), "the launcher ended before the engine's dialog had gone"
    assert seen == {"seen": True, "visible": True}
    assert not startup.exists(), "the engine reported success: the start-up shortcut goes"
    assert check.exists(), "RemoveCheckForNewUpdateShortcut is 0"
    assert temp_left(win) == []


def test_silent_run_asks_nothing_never_shows_the_window_and_hands_hide_on(win, stubpack):
    # The package asks to announce the temp drive: in the foreground that is
    # a question, in silent mode nothing.
    setup = make_setup(win, stubpack, "--engine-params", "/silent", "--announce-temp-drive",
                       "--info-file", "Product.info")
    startup, _ = _installed_product(win, win.workdir)
    watch = Probe(win, win.win_path(setup)).watch()
    r = win.run(setup, "/hide", env=engine_env(win), timeout=60)
    seen = watch()

    assert r.returncode == 0
    [call] = read_reports(win)
    folder = setup_folder(win, setup)
    token = thread_token(call["CMDLINE"])
    assert call["CMDLINE"] == f'{folder}\\{ENGINE} /hide /silent /TH_ID={token} /OriginExe="{win.win_path(setup)}"'
    assert call["SHOW"] == "0", "a silent run starts the engine hidden"
    assert seen == {"seen": True, "visible": False}
    assert startup.exists(), "the engine kept the report atom: no success, the shortcut stays"
    assert temp_left(win) == []


def test_engine_path_with_a_blank_is_quoted_so_a_planted_program_never_runs(win, stubpack):
    setup = make_setup(win, stubpack)
    temp = win.workdir / "Ann Lee" / "Temp"
    temp.mkdir(parents=True)
    planted = win.workdir / "Ann.exe"
    shutil.copy(win.helper("FakeEngine"), planted)
    with RegistryTemp(win, win.win_path(temp)):
        assert " " in temp_path(win)
        folder = setup_folder(win, setup)
        r = win.run(setup, env=engine_env(win), timeout=60)

    assert r.returncode == 0
    calls = read_reports(win)
    assert [c["SELF"] for c in calls] == [f"{folder}\\{ENGINE}"], "the program before the blank ran"
    token = thread_token(calls[0]["CMDLINE"])
    assert calls[0]["CMDLINE"] == f'"{folder}\\{ENGINE}" /TH_ID={token} /OriginExe="{win.win_path(setup)}"'
    assert list(temp.iterdir()) == []


MB = 1048576


def test_short_space_question_no_ends_the_run_and_yes_goes_on(win, stubpack):
    # D: holds the temp path and 10 MB, C: 5 MB: no better drive, so the
    # question is about D:.
    setup = make_setup(win, stubpack, "--reserve-space", 100 * MB)
    boxes = Boxes(win)
    with SmallDrive(win, free_d=10 * MB, free_c=5 * MB) as drive:
        proc = win.start(setup, env=dict(engine_env(win), **drive.env()))
        box = boxes.show()
        assert box["caption"] == "Confirm"
        text = box["text"]
        assert "Limited Free Space on your Temp Drive! (D:)" in text and "Continue with Setup?" in text
        needed = float(text.split("Estimated space required on your Temp drive is:")[1].split("MB")[0])
        assert 100 <= needed < 101
        assert "10.00 MB" in text.split("Free space available on your Temp drive is:")[1]
        boxes.press_caption("No")
        assert proc.wait(timeout=60) == 1602 & 0xFF, "No: the cancelled code (the host sees its low 8 bits)"
        assert read_reports(win) == [], "No: nothing is extracted, no engine"
        assert list(drive.temp.iterdir()) == []

        proc = win.start(setup, env=dict(engine_env(win, exit=3), **drive.env()))
        boxes.show()
        boxes.press_caption("Yes")
        assert proc.wait(timeout=60) == 3
        [call] = read_reports(win)
        assert call["SELF"].startswith("D:\\Temp\\SETUP_")
        assert list(drive.temp.iterdir()) == []
    assert not (win.drive_c / "TEMP").exists(), "the probe folder on C: stays behind"


def test_short_temp_drive_moves_the_run_to_the_drive_with_most_space(win, stubpack):
    setup = make_setup(win, stubpack, "--reserve-space", 20 * MB)
    with SmallDrive(win, free_d=10 * MB, free_c=50 * MB) as drive:
        r = win.run(setup, "/hide", env=dict(engine_env(win), **drive.env()), timeout=60)
        assert r.returncode == 0
        [call] = read_reports(win)
        assert re.fullmatch(r"C:\\TEMP_\d{5,6}\\FakeEngine\.exe", call["SELF"]), call["SELF"]
        assert list(drive.temp.iterdir()) == []
    assert [p.name for p in win.drive_c.iterdir() if p.name.upper().startswith("TEMP")] == []


def test_changed_byte_shows_bad_crc_even_in_silent_mode(win, stubpack):
    setup = make_setup(win, stubpack)
    offset, length = payload_records(setup.read_bytes())[1]
    change_byte(setup, offset + length // 2)
    boxes = Boxes(win)
    proc = win.start(setup, "/hide", env=engine_env(win))
    box = boxes.show()
    assert box["caption"] == "Error"
    assert "Bad CRC!" in box["text"]
    boxes.enter()
    assert proc.wait(timeout=60) == 1620 & 0xFF, "a damaged package's code (the host sees its low 8 bits)"
    assert read_reports(win) == []
    assert temp_left(win) == []


def test_damaged_record_ends_the_run_with_the_checksum_error_once_and_no_crash(win, stubpack):
    # With the checksum switched off (1234) only the inflate sees the damage:
    # a wrong zlib header in the second record, after the engine was written.
    setup = make_setup(win, stubpack, "--checksum", "1234")
    offset, _ = payload_records(setup.read_bytes())[1]
    change_byte(setup, offset + 1, 0x01)
    boxes = Boxes(win)
    with DebugViewer(win) as viewer:
        proc = win.start(setup, env=engine_env(win))
        box = boxes.show()
        assert "Bad CRC!" in box["text"]
        boxes.enter()
        # A second box would hold the process; an unhandled error would end
        # it with another code.
        assert proc.wait(timeout=60) == 1620 & 0xFF, "the run must end normally, after one box"
        lines = viewer.lines()
    assert any("ExtractAndRunEngine" in l and "data error" in l for l in lines), lines
    assert read_reports(win) == []
    assert temp_left(win) == []
