"""The builder's packages, volumes and checksum, extracted natively with
stubunpack (the portable extraction over the portable host)."""
import random
import struct
import subprocess
from pathlib import Path

import pytest

from conftest import NATIVE_BIN
from packagelib import MULTI_VOLUME, checksum, parse_probe

STUBUNPACK = NATIVE_BIN / "tools/stubpack/stubunpack"
PIECE = 5242880


def unpack(pkg, dest, *args):
    r = subprocess.run([str(STUBUNPACK), str(pkg), str(dest), *map(str, args)], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=120)
    return r.returncode, parse_probe(r.stdout)


@pytest.fixture
def payload(tmp_path):
    rnd = random.Random(6)
    d = tmp_path / "files"
    d.mkdir()
    (d / "Engine.exe").write_bytes(b"MZ engine" * 100)
    (d / "readme.txt").write_text("Torvix setup\n" * 5000)
    (d / "big.bin").write_bytes(rnd.randbytes(PIECE + 1234567))
    (d / "zeros.dat").write_bytes(bytes(300000))
    (d / "empty.txt").write_bytes(b"")
    return d


def expected_files(payload):
    """The files an extraction gives: big.bin as big.bin and big.bin.00002."""
    files = {p.name: p.read_bytes() for p in payload.iterdir()}
    big = files.pop("big.bin")
    files["big.bin"], files["big.bin.00002"] = big[:PIECE], big[PIECE:]
    return files


def volume_paths(out, numbered):
    first = Path(str(out) + ".001") if numbered else out
    paths = [first]
    k = 2
    while Path(f"{out}.{k:03d}").exists():
        paths.append(Path(f"{out}.{k:03d}"))
        k += 1
    return paths


@pytest.mark.parametrize("form", ["one file", "stored", "volumes", "numbered volumes"])
def test_builder_packages_extract_file_for_file(stubpack, payload, tmp_path, form):
    out = tmp_path / "Setup.exe"
    args = ["--engine-params", "/silent", "--write-agent-copy", "--agent-exe", "Agent.exe"]
    if form == "stored":
        args.append("--stored")
    if "volumes" in form:
        args += ["--volume-size", "3000000"]
    if form == "numbered volumes":
        args.append("--numbered-first-volume")
    stubpack.build(out, payload, "Engine.exe", *args)
    vols = volume_paths(out, form == "numbered volumes")
    assert len(vols) == (3 if "volumes" in form else 1)

    dest = tmp_path / "dest"
    rc, res = unpack(vols[0], dest, "--agent", "Agent.exe")
    assert rc == 0, res
    assert res["ChecksumOk"] == "1" and res["EngineEntry"] == "Engine.exe* /silent"
    got = {p.name: p.read_bytes() for p in dest.iterdir()}
    agent = got.pop("Agent.exe")
    assert got == expected_files(payload)
    assert res["Range"] == "6" and int(res["Steps"]) == 6 + len(vols) - 1
    # The agent copy: the first volume's image and blocks, then its trailer marked as the agent's.
    first = vols[0].read_bytes()
    assert agent[:0xFC] == first[:0xFC] and agent[0xFC:0x100] == bytes(4)
    assert agent[-74:-5] == first[-74:-5] and agent[-5] == 1


def test_volumes_are_packages_of_their_own(stubpack, payload, tmp_path):
    out = tmp_path / "Setup.exe"
    stubpack.build(out, payload, "Engine.exe", "--volume-size", "7000000", "--seed", "9")
    vols = volume_paths(out, False)
    assert len(vols) >= 2
    for i, v in enumerate(vols):
        data = v.read_bytes()
        assert struct.unpack_from("<II", data, 0xF8) == (0, len(data))
        assert len(data) <= 7000000
        assert all(0x41 <= b <= 0x5A for b in data[0x90:0xD0])
        t = data[-74:]
        flags, count, stored = t[65], struct.unpack_from("<I", t, 8)[0], struct.unpack_from("<I", t, 16)[0]
        assert bool(flags & MULTI_VOLUME) == (i < len(vols) - 1)
        assert flags & 0x20, "the volumes say that they carry the set's letters"
        assert stored == checksum(data)
        if i == 0:
            first_count = count
    assert first_count == 6  # the progress range of the whole set
    # The letters name the set: the same in every volume of one build, fresh in the next.
    assert len({v.read_bytes()[0x90:0xD0] for v in vols}) == 1
    again = tmp_path / "again" / "Setup.exe"
    again.parent.mkdir()
    stubpack.build(again, payload, "Engine.exe", "--volume-size", "7000000")
    assert again.read_bytes()[0x90:0xD0] != vols[0].read_bytes()[0x90:0xD0]


def test_disk_set_is_a_small_starter_and_numbered_volumes_in_one_command(stubpack, payload, tmp_path):
    out = tmp_path / "Setup.exe"
    r = stubpack.run("--stub", stubpack.stub, "--files", payload, "--engine", "Engine.exe", "--out", out,
                     "--disk-size", "3000000", "--write-agent-copy", "--agent-exe", "Agent.exe")
    assert r.returncode == 0, r.stderr
    vols = volume_paths(out, True)
    assert [v.name for v in vols] == ["Setup.exe.001", "Setup.exe.002", "Setup.exe.003"]
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith("Setup")) == \
        ["Setup.exe"] + [v.name for v in vols]
    assert f"wrote {out}" in r.stdout and "the launcher for the first disk" in r.stdout

    starter = out.read_bytes()
    first = vols[0].read_bytes()
    t = starter[-74:]
    assert t[65] & 0x04 and not t[65] & MULTI_VOLUME, "the starter spans disks and holds no volume"
    assert t[68] == 1, "the option bytes are the set's"
    assert struct.unpack_from("<I", t, 8)[0] == 0 and struct.unpack_from("<I", t, 16)[0] == checksum(starter)
    # The image and text blocks of the first volume, nothing more.
    blocks_offset = struct.unpack_from("<I", t, 4)[0]
    blocks_end = len(starter) - 74
    assert starter[:blocks_end][0x100:] == first[0x100:blocks_end]
    assert starter[0x90:0xD0] == first[0x90:0xD0]
    assert blocks_offset == struct.unpack_from("<I", first[-74:], 4)[0]
    for i, v in enumerate(vols):
        vt = v.read_bytes()[-74:]
        assert not vt[65] & 0x04 and bool(vt[65] & MULTI_VOLUME) == (i < len(vols) - 1)
    assert len(starter) + len(first) <= 3000000, "the starter and the first volume share the first disk"

    dest = tmp_path / "dest"
    rc, res = unpack(vols[0], dest)
    assert rc == 0 and res["ChecksumOk"] == "1" and res["EngineEntry"] == "Engine.exe*"
    assert {p.name: p.read_bytes() for p in dest.iterdir()} == expected_files(payload)

    frame = len(starter)  # image, text blocks and trailer: the least a package can be
    for size, bad, message in (("3000000", ["--volume-size", "3000000"], "--disk-size"),
                               ("3000000", ["--no-payload"], "--disk-size"),
                               (str(2 * frame - 1), [], "disk size is smaller")):
        r = stubpack.run("--stub", stubpack.stub, "--files", payload, "--engine", "Engine.exe",
                         "--out", tmp_path / "Bad.exe", "--disk-size", size, "--agent-exe", "Agent.exe", *bad)
        assert r.returncode == 2 and message in r.stderr, r.stderr
        assert not list(tmp_path.glob("Bad.exe*"))


def test_same_seed_same_bytes(stubpack, payload, tmp_path):
    builds = []
    for name, seed in (("a", "42"), ("b", "42"), ("c", "43")):
        out = tmp_path / name / "Setup.exe"
        out.parent.mkdir()
        stubpack.build(out, payload, "Engine.exe", "--seed", seed, "--volume-size", "4000000",
                       "--update-token", "tok")
        builds.append([p.read_bytes() for p in volume_paths(out, False)])
    assert builds[0] == builds[1]
    assert builds[0][0] != builds[2][0]


def test_checksum_covers_the_payload_but_not_the_letters(stubpack, payload, tmp_path):
    (payload / "big.bin").unlink()
    out = tmp_path / "Setup.exe"
    stubpack.build(out, payload, "Engine.exe")
    original = out.read_bytes()
    trailer_at = len(original) - 74
    for at, accepted in ((0x90, True), (0xCF, True), (512, False), (len(original) // 2, False),
                         (trailer_at - 9, False)):
        changed = bytearray(original)
        changed[at] ^= 0x20 if at < 0xD0 else 0x01
        if at < 0xD0:
            assert 0x41 <= changed[at] <= 0x7A
        target = tmp_path / f"changed_{at}.exe"
        target.write_bytes(changed)
        rc, res = unpack(target, tmp_path / f"dest_{at}")
        assert res["ChecksumOk"] == ("1" if accepted else "0"), at


def test_space_entries_follow_the_file_sizes(stubpack, payload, tmp_path):
    out = tmp_path / "Setup.exe"
    stubpack.build(out, payload, "Engine.exe")
    entries = struct.unpack_from("<9I", out.read_bytes(), len(out.read_bytes()) - 74 + 28)
    sizes = [len(b) for b in expected_files(payload).values()]
    assert entries[0] == sum(sizes)
    for i in range(1, 9):
        c = 256 << i
        assert entries[i] == sum((s + c - 1) // c * c for s in sizes)
