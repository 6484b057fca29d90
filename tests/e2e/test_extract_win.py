"""The Win32 binding of the extraction under Wine, through ExtractProbe:
builder volumes, hostile names, a bomb record, a truncated stream and a
save failure."""
import os
import zlib

from packagelib import content, framed, package, parse_probe, record
from test_extract import expected_files, payload  # noqa: F401 (fixture)


def probe(win, pkg, dest, *args, timeout=120):
    r = win.run(win.helper("ExtractProbe"), win.win_path(pkg), win.win_path(dest), *args, timeout=timeout)
    return r.returncode, parse_probe(r.stdout)


def test_probe_extracts_builder_volumes_under_wine(win, stubpack, payload):
    out = win.workdir / "Setup.exe"
    stubpack.build(out, payload, "Engine.exe", "--volume-size", "3000000", "--engine-params", "/silent")
    dest = win.workdir / "dest"
    rc, res = probe(win, out, dest, "--agent", "Agent.exe")
    assert rc == 0, res
    assert res["ChecksumOk"] == "1" and res["EngineEntry"] == "Engine.exe* /silent"
    got = {p.name: p.read_bytes() for p in dest.iterdir()}
    assert got.pop("Agent.exe")[-5] == 1
    assert got == expected_files(payload)
    assert res["Steps"] == str(6 + 2) and res["Range"] == "6"
    assert "FileInfo.FilesCount=6" in res["Log"] and any(l.startswith("UnCompressTime: ") for l in res["Log"])
    # The record's date reaches the file.
    assert abs(os.path.getmtime(dest / "readme.txt") - os.path.getmtime(payload / "readme.txt")) <= 2


def test_probe_hostile_package_stays_in_destdir_and_bounded_memory(win):
    image = win.helper("FakeEngine").read_bytes()
    image = image[:0x400] if len(image) > 0x400 else image
    bomb = zlib.compressobj(9)
    stream = bomb.compress(content(b"bomb.bin", b""))
    chunk = bytes(1 << 20)
    for _ in range(256):
        stream += bomb.compress(chunk)
    stream += bomb.flush()
    records = [framed(stream), record(b"good.txt", b"good"), framed(b"", length=-2**31), record(b"never", b"n")]
    pkg = win.workdir / "Hostile.exe"
    pkg.write_bytes(package(records, image))
    dest = win.workdir / "box" / "dest"
    rc, res = probe(win, pkg, dest)
    assert rc == 0, res
    assert res["Outcome"] == "Damaged", "a record length that cannot be one is damage"
    assert sorted(p.name for p in dest.iterdir()) == ["bomb.bin", "good.txt"]
    assert (dest / "bomb.bin").stat().st_size == 256 << 20
    assert int(res["PeakMemory"]) < 64 << 20, res["PeakMemory"]
    # Each refused name ends its extraction as damage, with nothing written
    # outside the folder.
    for name in (b"..\\evil.txt", b"../evil.txt", b"C:evil.txt", b"..", b"NUL", b"CONOUT$", b"n" * 300):
        pkg.write_bytes(package([record(b"good.txt", b"good"), record(name, b"evil"), record(b"never", b"n")], image))
        rc, res = probe(win, pkg, dest)
        assert rc == 0 and res["Outcome"] == "Damaged", (name, res)
        assert sum(l.startswith("Refused record name: ") for l in res["Log"]) == 1, name
        assert sorted(p.name for p in dest.iterdir()) == ["bomb.bin", "good.txt"], name
    assert sorted(p.name for p in (win.workdir / "box").iterdir()) == ["dest"]
    assert sorted(p.name for p in win.workdir.iterdir()) == ["Hostile.exe", "box"]


def test_probe_truncated_stream_raises_ezliberror_and_keeps_no_partial_file(win):
    image = win.helper("FakeEngine").read_bytes()[:0x400]
    z = zlib.compress(content(b"cut.bin", os.urandom(200000)), 1)
    pkg = win.workdir / "Cut.exe"
    pkg.write_bytes(package([record(b"before.txt", b"b"), framed(z[:len(z) // 2])], image))
    dest = win.workdir / "dest"
    rc, res = probe(win, pkg, dest)
    assert rc == 3 and res["EZLibError"] in ("buffer error", "data error"), res
    assert sorted(p.name for p in dest.iterdir()) == ["before.txt"]


def test_probe_reports_a_save_failure_once(win):
    image = win.helper("FakeEngine").read_bytes()[:0x400]
    pkg = win.workdir / "Setup.exe"
    pkg.write_bytes(package([record(b"one.txt", b"1" * 777), record(b"two.txt", b"2")], image))
    dest = win.workdir / "dest"
    dest.write_bytes(b"a file where the folder should be")
    rc, res = probe(win, pkg, dest)
    assert rc == 0 and res["SaveFailures"] == "1", "the first failed save ends the extraction"
    assert res["Outcome"] == "SaveFailed"
    assert len(res["Error"]) == 1
    assert "one.txt<P><P>Unable to save Extracted File!<P><P>" in res["Error"][0]
    assert "Data Size: <T>777 Bytes" in res["Error"][0]
