"""The setup run against careless and hostile starts under Wine: no engine
ever starts on a damaged, incomplete or unsaved payload, and each such run
ends with its message, a clean temporary folder and an exit code of its own;
an engine that cannot start is reported; an engine's exit code 259 is passed
on; runs never share or empty each other's folders; only the span copy
deletes itself; and a package in a folder named in Japanese, with such a
temporary folder, installs on a Western code page."""
import contextlib
import shutil
import struct
import time
from pathlib import Path

import pytest

from setuplib import (ENGINE, RegistryTemp, engine_env, freespace_shim, make_payload, make_setup, payload_records,
                      read_reports, setup_folder, temp_left, temp_path, thread_token, time_word)
from setuplib import box_then_exit as _box_then_exit, exit_code_of as _exit_code, start_launcher as _start
from uilib import Boxes

CANCELLED, DAMAGED, NO_SPACE, SAVE_FAILED, NOT_STARTED = 1602, 1620, 112, 29, 1627
FILES = {"ReadMe.txt": 16, "Data.bin": 16384}


def _full_listing(win):
    return dict(FILES, **{ENGINE: win.helper("FakeEngine").stat().st_size})


def _set_record_length(path, index, length):
    data = bytearray(path.read_bytes())
    offset, _ = payload_records(bytes(data))[index]
    struct.pack_into("<i", data, offset - 4, length)
    path.write_bytes(bytes(data))


def _no_engine_record(win, stubpack):
    # Stored records can be edited: the engine's "*" becomes "_".
    setup = make_setup(win, stubpack, "--stored", "--checksum", "1234")
    data = setup.read_bytes()
    at = data.index(f"|{ENGINE}*|".encode())
    setup.write_bytes(data[:at + 1 + len(ENGINE)] + b"_" + data[at + 2 + len(ENGINE):])
    return setup, ()


def _empty_engine(win, stubpack):
    payload = make_payload(win, "empty-engine")
    (payload / ENGINE).write_bytes(b"")
    return make_setup(win, stubpack, payload=payload), ()


def _length_past_the_end(win, stubpack):
    setup = make_setup(win, stubpack, "--checksum", "1234")
    _set_record_length(setup, 1, 0x7FFFFFF0)
    return setup, ()


def _length_int32_min(win, stubpack):
    setup = make_setup(win, stubpack, "--checksum", "1234")
    _set_record_length(setup, 2, -0x80000000)
    return setup, ()


def _fewer_records_than_counted(win, stubpack):
    # The last record is cut off with the trailer moved up: a package that is
    # whole by its checksum (off) but ends before its file count.
    setup = make_setup(win, stubpack, "--checksum", "1234", "--no-recorded-size")
    data = setup.read_bytes()
    offset, _ = payload_records(data)[-1]
    setup.write_bytes(data[:offset - 4] + data[-74:])
    return setup, ()


def _first_volume(content):
    def make(win, stubpack):
        setup = make_setup(win, stubpack)
        volume = win.workdir / "Setup.exe.001"
        volume.write_bytes(content(setup.read_bytes()))
        return setup, (f"/SpanDiskFName1={win.win_path(volume)}",)
    return make


DAMAGED_CASES = {
    "no engine record": _no_engine_record,
    "an empty engine": _empty_engine,
    "a record length past the end": _length_past_the_end,
    "a record length of INT32_MIN": _length_int32_min,
    "fewer records than the trailer counts": _fewer_records_than_counted,
    "an empty first volume": _first_volume(lambda data: b""),
    "a first volume of a few hundred bytes": _first_volume(lambda data: data[:300]),
}


@pytest.mark.parametrize("case", list(DAMAGED_CASES))
def test_damaged_or_incomplete_payload_shows_bad_crc_starts_nothing_and_ends_non_zero(win, stubpack, case):
    setup, args = DAMAGED_CASES[case](win, stubpack)
    proc = _start(win, setup, "/hide", *args, env=engine_env(win))
    assert _box_then_exit(win, proc, "Bad CRC!") == DAMAGED
    assert read_reports(win) == [], "an engine ran"
    assert temp_left(win) == []


def test_a_full_disk_shows_the_save_error_starts_nothing_and_ends_with_no_space(win, stubpack):
    big = {"ReadMe.txt": b"Read me.\r\n", "Big.bin": bytes(range(256)) * 12288}  # 3 MiB
    setup = make_setup(win, stubpack, payload=make_payload(win, "big", files=big))
    temp = win.unix_path(temp_path(win)).resolve()
    env = dict(engine_env(win), LD_PRELOAD=str(freespace_shim(win)), STUB_WRITE_LIMIT=f"{temp}={1 << 20}")
    proc = _start(win, setup, "/hide", env=env)
    assert _box_then_exit(win, proc, "Unable to save Extracted File!") == NO_SPACE
    assert read_reports(win) == [], "the engine ran on a file cut short"
    assert temp_left(win) == []


def test_engine_exit_code_259_is_passed_on_and_ends_the_wait(win, stubpack):
    setup = make_setup(win, stubpack)
    r = win.run_line(f'"{win.win_path(setup)}" /hide', env=engine_env(win, exit=259), timeout=90)
    assert win.exit_code(r) == 259
    assert len(read_reports(win)) == 1
    assert temp_left(win) == []


def _not_a_program(win, stubpack):
    payload = make_payload(win, "no-program")
    (payload / ENGINE).write_bytes(b"This is no program.\r\n" * 50)
    return make_setup(win, stubpack, payload=payload)


def test_an_engine_that_cannot_start_is_reported_and_ends_non_zero(win, stubpack):
    setup = _not_a_program(win, stubpack)
    proc = _start(win, setup, env=engine_env(win))
    boxes = Boxes(win)
    box = boxes.show()
    assert "Unable to start the setup program!" in box["text"] and ENGINE in box["text"], box["text"]
    boxes.enter()
    assert _exit_code(proc) == NOT_STARTED
    assert temp_left(win) == []

    # Silent: no box, the same code.
    r = win.run_line(f'"{win.win_path(setup)}" /hide', env=engine_env(win), timeout=90)
    assert win.exit_code(r) == NOT_STARTED
    assert temp_left(win) == []


def test_runs_of_the_same_file_time_never_share_or_empty_a_folder(win, stubpack):
    setup = make_setup(win, stubpack)
    other = win.workdir / "other"
    other.mkdir()
    copy = other / "Setup.exe"
    shutil.copy2(setup, copy)
    assert time_word(copy) == time_word(setup)
    # A folder of the run's name that was there before: someone else's.
    planted = win.unix_path(setup_folder(win, setup))
    planted.mkdir(parents=True)
    (planted / ENGINE).write_bytes(b"placed here before")
    (planted / "Mine.txt").write_bytes(b"mine")

    reports = [win.workdir / "report-a.txt", win.workdir / "report-b.txt"]
    procs = [win.start(exe, "/hide", env=engine_env(win, sleep_ms=4000, FAKE_ENGINE_REPORT=win.win_path(rep)))
             for exe, rep in zip((setup, copy), reports)]
    assert [p.wait(timeout=120) for p in procs] == [0, 0]

    calls = [read_reports(win, rep) for rep in reports]
    assert [len(c) for c in calls] == [1, 1]
    folders = {c[0]["SELF"].rsplit("\\", 1)[0] for c in calls}
    assert len(folders) == 2, "both engines ran from one folder"
    assert setup_folder(win, setup) not in folders
    for [call] in calls:
        assert call["FILES"] == _full_listing(win)
    assert (planted / ENGINE).read_bytes() == b"placed here before"
    assert temp_left(win) == [planted.name]
    assert sorted(p.name for p in planted.iterdir()) == sorted([ENGINE, "Mine.txt"])


SPAN_TEMPS = {"plain": None, "Western name": "J\u00fcrgen", "Japanese name": "\u30c6\u30b9\u30c8"}


@pytest.mark.parametrize("temp_name", list(SPAN_TEMPS))
def test_span_copy_runs_from_its_own_folder_and_deletes_itself(win, stubpack, temp_name):
    setup = make_setup(win, stubpack)
    volume = win.workdir / "Setup.exe.001"
    shutil.copy(setup, volume)
    origin = win.win_path(setup)
    name = SPAN_TEMPS[temp_name]
    temp = win.drive_c / "users" / name / "Temp" if name else None
    if temp:
        temp.mkdir(parents=True, exist_ok=True)
    with RegistryTemp(win, win.win_path(temp)) if temp else contextlib.nullcontext():
        # (the command processor cannot print a Japanese name back)
        folder = (temp or win.unix_path(temp_path(win))) / f"SETUP_{time_word(setup)}"
        folder.mkdir(parents=True)
        copy = folder / "Y_Setup.exe"
        shutil.copy2(setup, copy)
        r = win.run_line_wide(f'"{win.win_path(copy)}" /SpanCdLvl=2 /SpanDiskFName1="{win.win_path(volume)}" '
                              f'/OriginExe="{origin}"', env=engine_env(win), timeout=90)
        assert r.returncode == 0
        [call] = read_reports(win)
        assert call["FILES"] == dict(_full_listing(win), **{"Y_Setup.exe": setup.stat().st_size}), \
            "the engine did not run from the copy's folder"
        # The copy hands its origin on unchanged; the span switches never
        # reach the engine.
        token = thread_token(call["CMDLINE"])
        expected = f'{win.win_path(folder)}\\{ENGINE} /OriginExe="{origin}" /TH_ID={token}'
        if name is None:
            assert call["CMDLINE"] == expected
        else:  # the folder is named through its short name where the code page lacks a character
            assert call["CMDLINE"].endswith(f'\\{ENGINE} /OriginExe="{origin}" /TH_ID={token}'), call["CMDLINE"]
        # The copy deletes itself with a batch file, which removes the folder
        # and itself last.
        win.wait_for(lambda: not folder.exists() and temp_left_in(folder.parent) == [], timeout=60,
                     what="the span copy's clean-up")


def test_span_copy_never_writes_over_or_starts_a_file_placed_in_its_folder(win, stubpack):
    setup = make_setup(win, stubpack)
    folder = win.unix_path(temp_path(win)) / f"SETUP_{time_word(setup)}"
    folder.mkdir(parents=True)
    copy = folder / "Y_Setup.exe"
    shutil.copy2(setup, copy)
    (folder / ENGINE).write_bytes(b"placed here before")
    proc = _start(win, copy, "/SpanCdLvl=2", "/hide", env=engine_env(win))
    assert _box_then_exit(win, proc, "Unable to save Extracted File!") == SAVE_FAILED
    assert read_reports(win) == []


def test_span_level_two_given_by_hand_never_deletes_the_users_file(win, stubpack):
    setup = make_setup(win, stubpack)
    r = win.run_line(f'"{win.win_path(setup)}" /SpanCdLvl=2', env=engine_env(win), timeout=90)
    assert r.returncode == 0
    assert len(read_reports(win)) == 1
    # A batch started at the end would have deleted the file within moments.
    time.sleep(5)
    assert setup.exists()
    assert temp_left(win) == []


def test_self_delete_batch_gives_up_on_a_file_it_cannot_delete(win):
    app = win.workdir / "app"
    app.mkdir()
    exe = app / "Agent.exe"
    shutil.copy(win.helper("ServiceProbe"), exe)
    exe.chmod(0o555)  # read-only: the command processor's DEL refuses it
    temp = win.workdir / "tmp"
    temp.mkdir()
    r = win.run(exe, "selfdelete", "1", win.win_path(temp), "3", timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    batch = temp / "_DEL_ME_.BAT"
    win.wait_for(lambda: not batch.exists(), timeout=90, what="the batch to give up and delete itself")
    assert exe.exists()
    exe.chmod(0o755)


def test_package_in_a_japanese_folder_with_a_japanese_temp_installs_on_a_western_code_page(win, stubpack):
    folder = win.workdir / "\u30bb\u30c3\u30c8\u30a2\u30c3\u30d7"
    setup = make_setup(win, stubpack, folder=folder)
    temp = win.drive_c / "users" / "\u30c6\u30b9\u30c8" / "Temp"
    temp.mkdir(parents=True, exist_ok=True)
    with RegistryTemp(win, win.win_path(temp)):
        r = win.run_line_wide(f'"{win.win_path(setup)}" /hide', env=engine_env(win, exit=7), timeout=90)
    assert r.returncode == 7, "the package was not read, or its engine not run"
    [call] = read_reports(win)
    assert call["FILES"] == _full_listing(win)
    assert "?" not in call["CMDLINE"] and "/OriginExe=" in call["CMDLINE"], call["CMDLINE"]
    assert "/hide" in call["CMDLINE"], "the launcher's parameters were not told from its path"
    assert list(temp.iterdir()) == []


def temp_left_in(folder):
    return sorted(p.name for p in Path(folder).iterdir())
