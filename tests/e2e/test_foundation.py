"""The foundation: Stub.exe's image layout, the builder's refusals, the helpers under Wine."""
import struct
import subprocess
from pathlib import Path

import pytest

from conftest import NATIVE_BIN, WIN_BIN
from uilib import Boxes


def test_stub_image_header_is_at_0x100_with_the_dos_area_free():
    data = (WIN_BIN / "Stub.exe").read_bytes()
    assert data[0:2] == b"MZ"
    assert struct.unpack_from("<I", data, 0x3C)[0] == 0x100
    assert data[0x100:0x104] == b"PE\0\0"
    assert data[0x90:0x100] == bytes(0x70)


def test_stub_and_a_built_package_start_under_wine(win, stubpack):
    # The bare launcher carries no package: its checksum cannot be confirmed.
    proc = win.start(WIN_BIN / "Stub.exe")
    boxes = Boxes(win, wait_ms=45000)  # the first start from the build folder can be slow on a busy machine
    assert "Bad CRC!" in boxes.show()["text"]
    boxes.enter()
    assert proc.wait(timeout=60) == 1620 & 0xFF, "a damaged package's code (the host sees its low 8 bits)"
    files = win.workdir / "payload"
    files.mkdir()
    (files / "FakeEngine.exe").write_bytes(win.helper("FakeEngine").read_bytes())
    (files / "readme.txt").write_text("hello\n")
    setup = stubpack.build(win.workdir / "Setup.exe", files, "FakeEngine.exe")
    data = setup.read_bytes()
    assert data[0x100:0x102] == b"PE"
    assert all(0x41 <= b <= 0x5A for b in data[0x90:0xD0])
    high, low = struct.unpack_from("<II", data, 0xF8)
    assert (high << 32) + low == len(data)
    assert win.run(setup).returncode == 0


def test_fake_engine_reports_and_exits_with_the_chosen_code(win):
    report = win.workdir / "report.txt"
    r = win.run(win.helper("FakeEngine"), "/x=1",
                env={"FAKE_ENGINE_REPORT": win.win_path(report), "FAKE_ENGINE_EXIT": 5})
    assert r.returncode == 5
    text = report.read_text()
    assert "/x=1" in text and "FILE=FakeEngine.exe|" in text


def test_win_unit_tests_pass_under_wine(win):
    r = win.run(WIN_BIN / "win_tests.exe", timeout=600)
    print(r.stdout[-4000:])
    assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-2000:]


@pytest.fixture
def payload(tmp_path):
    d = tmp_path / "files"
    d.mkdir()
    (d / "Engine.exe").write_bytes(b"MZ engine")
    (d / "data.bin").write_bytes(bytes(range(256)) * 10)
    return d


@pytest.mark.parametrize("case", ["missing stub", "missing engine", "missing folder", "file folder",
                                  "bar", "star", "backslash", "subfolder"])
def test_builder_refuses_bad_input_with_exit_2_and_no_output(stubpack, payload, tmp_path, case):
    out = tmp_path / "Setup.exe"
    stub = stubpack.stub
    files = payload
    engine = "Engine.exe"
    if case == "missing stub":
        stub = tmp_path / "NoStub.exe"
    elif case == "missing engine":
        engine = "Other.exe"
    elif case == "missing folder":
        files = tmp_path / "nothere"
    elif case == "file folder":
        files = payload / "data.bin"
    elif case == "subfolder":
        (payload / "sub").mkdir()
    else:
        name = {"bar": "a|b.txt", "star": "a*b.txt", "backslash": "a\\b.txt"}[case]
        (payload / name).write_bytes(b"x")
    r = stubpack.run("--stub", stub, "--files", files, "--engine", engine, "--out", out)
    assert r.returncode == 2, r.stdout + r.stderr
    lines = r.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("stubpack: error: ")
    assert not out.exists()
    assert list(tmp_path.glob("Setup.exe*")) == []


def test_builder_help_documents_every_option(stubpack):
    r = stubpack.run("--help")
    assert r.returncode == 0
    source = (Path(__file__).parents[2] / "tools/stubpack/StubPackMain.cpp").read_text()
    import re
    for name in set(re.findall(r'\{"([a-z0-9-]+)", ', source)):
        assert "--" + name in r.stdout, name


def _pe_with_sections(count):
    """A minimal PE32+ image whose header sits at 0x80 and holds `count` sections."""
    opt_size = 240
    img = bytearray(0x400 + 0x200)
    img[0:2] = b"MZ"
    struct.pack_into("<I", img, 0x3C, 0x80)
    img[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", img, 0x84, 0x8664, count)
    struct.pack_into("<H", img, 0x84 + 16, opt_size)
    struct.pack_into("<H", img, 0x98, 0x20B)
    struct.pack_into("<I", img, 0x98 + 60, 0x400)  # SizeOfHeaders
    for s in range(count):
        struct.pack_into("<I", img, 0x98 + opt_size + 40 * s + 20, 0x400)
    return img


def test_pefix_moves_the_header_and_refuses_headers_that_do_not_fit(tmp_path):
    pefix = NATIVE_BIN / "tools/pefix/pefix"
    ok = tmp_path / "ok.exe"
    ok.write_bytes(_pe_with_sections(3))
    assert subprocess.run([pefix, ok]).returncode == 0
    data = ok.read_bytes()
    assert struct.unpack_from("<I", data, 0x3C)[0] == 0x100 and data[0x100:0x104] == b"PE\0\0"
    assert struct.unpack_from("<H", data, 0x106)[0] == 3

    big = tmp_path / "big.exe"
    big.write_bytes(_pe_with_sections(20))
    r = subprocess.run([pefix, big], stderr=subprocess.PIPE, text=True)
    assert r.returncode != 0 and "do not fit" in r.stderr
