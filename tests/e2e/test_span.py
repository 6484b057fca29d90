"""Packages over removable disks under Wine, as a user starts them: the small
launcher on the first disk copies itself to the temporary folder and ends;
the copy reads the volumes one after another, asks for a disk that is not in
place (or that holds another set's volume), goes on when it arrives or ends
silently on Cancel, and at the end nothing of it is left. Every set is built
by the builder in one command (--disk-size)."""
import random
import shutil
import subprocess

import pytest

from debuglib import DebugViewer
from setuplib import ENGINE, Probe, RegistryTemp, engine_env, read_reports, temp_left, thread_token
from uilib import Boxes, captions

FILES = ("One.bin", "Three.bin", "Two.bin")
PROMPT = "Please insert DISK #{} and press OK to continue"
FORCE_KEY = r"HKCU\Software\Corvane\Torvix\SpanDisk"


def file_size(win):
    """Random bytes a little larger than the launcher image, so that on a disk
    that holds the image twice each file takes a volume of its own."""
    return (win.bin / "Stub.exe").stat().st_size + 100000


def make_payload(win):
    folder = win.workdir / "payload"
    if not folder.exists():
        folder.mkdir()
        shutil.copy(win.helper("FakeEngine"), folder / ENGINE)
        rnd = random.Random(13)
        for name in FILES:
            (folder / name).write_bytes(rnd.randbytes(file_size(win)))
    return folder


def make_disk_set(win, stubpack, folder, seed="7"):
    """Setup.exe and its four volumes in folder: the engine on the first
    disk, then one file per disk. Another seed is another set."""
    folder.mkdir(parents=True, exist_ok=True)
    disk = stubpack.stub.stat().st_size + file_size(win) + 2000
    r = stubpack.run("--stub", stubpack.stub, "--files", make_payload(win), "--engine", ENGINE,
                     "--out", folder / "Setup.exe", "--disk-size", disk, "--seed", seed)
    assert r.returncode == 0, r.stderr
    volumes = [folder / f"Setup.exe.{k:03d}" for k in range(1, 5)]
    assert sorted(folder.glob("Setup.exe*")) == [folder / "Setup.exe"] + volumes
    return folder / "Setup.exe", volumes


def run_env(win, **more):
    """The stand-in engine copies what it finds beside itself to seen/."""
    return engine_env(win, FAKE_ENGINE_COPY_TO=win.win_path(win.workdir / "seen"), **more)


def wait_for_the_end(win, temp, engine_ran=True):
    """The copy has ended and cleaned up: the engine's report (or none), and
    the temporary folder empty (no Y_ copy, no SETUP_ folder, no batch)."""
    win.wait_for(lambda: list(temp.iterdir()) == [] and (bool(read_reports(win)) == engine_ran), timeout=120,
                 what="the span copy's end and clean-up")


def assert_engine_saw_the_whole_payload(win, starter):
    seen = {p.name: p.read_bytes() for p in (win.workdir / "seen").iterdir()}
    assert seen.pop("Y_Setup.exe") == starter.read_bytes(), "the copy is the starter's own file"
    assert seen == {p.name: p.read_bytes() for p in make_payload(win).iterdir()}


def span_copy_class(win):
    """The main window class of the running span copy: its full path."""
    copies = win.wait_for(lambda: list(win.temp.glob("SETUP_*/Y_Setup.exe")), timeout=60, what="the Y_ copy")
    assert len(copies) == 1
    return win.win_path(copies[0])


def next_prompt(boxes, disk):
    box = boxes.show()
    assert box["caption"] == "Attention"
    assert PROMPT.format(disk) in box["text"], box["text"]
    assert captions(box) == ["&OK", "&Cancel"]
    return box


class CdDrive:
    """A free drive letter made a CD drive on a folder by Wine's mount
    manager (as Wine's configuration tool does it), removed afterwards."""

    def __init__(self, win, folder):
        self.win = win
        self.folder = folder
        taken = {p.name[0].upper() for p in (win.prefix / "dosdevices").iterdir()}
        self.letter = next(c for c in "MNOPRSTUVW" if c not in taken)

    def __enter__(self):
        self.folder.mkdir(parents=True, exist_ok=True)
        probe = self.win.helper("DriveProbe")
        r = self.win.run(probe, "define", f"{self.letter}:", 5, self.folder)
        assert r.returncode == 0, r.stderr
        assert self.win.run(probe, "type", f"{self.letter}:").stdout.strip() == "5"
        return self.letter

    def __exit__(self, *exc):
        self.win.run(self.win.helper("DriveProbe"), "remove", f"{self.letter}:")


@pytest.fixture
def force_prompt(win):
    """Sets "ForcePrompt" for the test; removed afterwards."""
    def set_value(kind, value):
        subprocess.run(["wine", "reg", "add", FORCE_KEY, "/v", "ForcePrompt", "/t", kind, "/d", value, "/f"],
                       env=win.env, check=True, timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    yield set_value
    subprocess.run(["wine", "reg", "delete", FORCE_KEY, "/f"], env=win.env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def test_set_in_folders_with_blanks_installs_without_a_prompt_and_leaves_nothing(win, stubpack):
    # Both the set and the temporary folder have a blank in their path, and
    # a program waits at the prefix before each blank.
    starter, _ = make_disk_set(win, stubpack, win.workdir / "Disk Set")
    temp = win.workdir / "Ann Lee" / "Temp"
    temp.mkdir(parents=True)
    for planted in ("Disk.exe", "Ann.exe"):
        shutil.copy(win.helper("FakeEngine"), win.workdir / planted)
    with RegistryTemp(win, win.win_path(temp)):
        r = win.run(starter, env=run_env(win), timeout=60)
        assert r.returncode == 0, "the starter ends once its copy runs"
        wait_for_the_end(win, temp)

    calls = read_reports(win)
    assert len(calls) == 1, [c["SELF"] for c in calls]
    [call] = calls
    folder, _, engine = call["SELF"].rpartition("\\")
    assert engine == ENGINE and folder.startswith(win.win_path(temp) + "\\SETUP_"), call["SELF"]
    token = thread_token(call["CMDLINE"])
    # One /OriginExe= naming the file the user started; no span switch.
    assert call["CMDLINE"] == f'"{folder}\\{ENGINE}" /OriginExe="{win.win_path(starter)}" /TH_ID={token}'
    assert_engine_saw_the_whole_payload(win, starter)


def test_missing_disk_on_a_cd_is_ejected_and_asked_for_until_it_is_in(win, stubpack):
    with CdDrive(win, win.workdir / "cd") as letter:
        starter, volumes = make_disk_set(win, stubpack, win.workdir / "cd")
        aside = win.workdir / volumes[2].name
        volumes[2].rename(aside)
        boxes = Boxes(win, wait_ms=60000)
        with DebugViewer(win) as viewer:
            assert win.run_line(f"{letter}:\\Setup.exe", env=run_env(win)).returncode == 0
            next_prompt(boxes, 3)
            win.screenshot("disk-prompt")
            # From the first volume change on, AutoPlay is refused for a disk
            # the user inserts.
            assert Probe(win, span_copy_class(win)).send("reg:QueryCancelAutoPlay") == 1
            boxes.drive("press-caption", "OK", "gone")
            next_prompt(boxes, 3)  # OK without the disk: asked again
            shutil.move(aside, volumes[2])
            boxes.drive("press-caption", "OK", "gone")
            wait_for_the_end(win, win.temp)
            lines = viewer.lines()

    assert_engine_saw_the_whole_payload(win, starter)
    [call] = read_reports(win)
    assert f'/OriginExe="{letter}:\\Setup.exe"' in call["CMDLINE"]
    # The eject request went to the CD drive once, before the first prompt.
    device = f"\\\\.\\{letter}:"
    opened = [l for l in lines if l.startswith(("EjectCD-2: ", "EjectCD-3: "))]
    assert opened and all(device in l for l in opened), lines
    assert sum(f"EjectCD({letter}:\\Setup.exe.003)=" in l for l in lines) == 1, lines


@pytest.mark.parametrize("form", ["disk set", "volumes beside the launcher"])
def test_cancel_at_the_disk_prompt_ends_without_engine_or_message(win, stubpack, form):
    if form == "disk set":
        starter, volumes = make_disk_set(win, stubpack, win.workdir / "set")
    else:
        # Volumes without the span-disks flag: the launcher is the first
        # volume itself, reads on from its own file and is not relaunched.
        starter = win.workdir / "set" / "Setup.exe"
        starter.parent.mkdir()
        stubpack.build(starter, make_payload(win), ENGINE, "--seed", "7",
                       "--volume-size", stubpack.stub.stat().st_size + file_size(win) + 2000)
        volumes = [starter] + [win.workdir / "set" / f"Setup.exe.{k:03d}" for k in (2, 3, 4)]
        assert sorted(starter.parent.iterdir()) == sorted(volumes)
    volumes[2].unlink()
    boxes = Boxes(win, wait_ms=60000)
    proc = win.start(starter, env=run_env(win))
    next_prompt(boxes, 3)
    copies = list(win.temp.glob("SETUP_*/Y_*"))
    assert len(copies) == (1 if form == "disk set" else 0)
    for copy in copies:
        # The copy holds the folder it runs from: nobody renames it away.
        win.run_cmd(f"ren {win.win_path(copy.parent)} Moved")
        assert copy.exists() and not (win.temp / "Moved").exists(), "the span copy's folder was renamed"
    boxes.drive("press-caption", "Cancel", "gone")
    # A starter has ended long before; a launcher reading its own volumes
    # tells its caller that the user cancelled (1602; Wine hands Linux its
    # low eight bits).
    assert proc.wait(timeout=60) == (0 if form == "disk set" else 1602 & 0xFF)
    wait_for_the_end(win, win.temp, engine_ran=False)
    assert not boxes.is_open(wait_ms=1000), "no message follows a cancelled prompt"
    assert not (win.workdir / "seen").exists()


@pytest.mark.parametrize("kind", ["REG_SZ", "REG_DWORD"])
def test_force_prompt_asks_for_every_disk_although_all_are_there(win, stubpack, force_prompt, kind):
    force_prompt(kind, "1")
    starter, _ = make_disk_set(win, stubpack, win.workdir / "set")
    boxes = Boxes(win, wait_ms=60000)
    assert win.run(starter, env=run_env(win), timeout=60).returncode == 0
    for disk in (2, 3, 4):
        next_prompt(boxes, disk)
        boxes.drive("press-caption", "OK", "gone")
    wait_for_the_end(win, win.temp)
    assert_engine_saw_the_whole_payload(win, starter)


def test_disk_of_another_set_or_no_package_is_refused_until_the_right_one_is_in(win, stubpack):
    starter, volumes = make_disk_set(win, stubpack, win.workdir / "set")
    _, others = make_disk_set(win, stubpack, win.workdir / "other", seed="8")
    right = volumes[1].read_bytes()
    shutil.copy(others[1], volumes[1])
    boxes = Boxes(win, wait_ms=60000)
    with DebugViewer(win) as viewer:
        assert win.run(starter, env=run_env(win), timeout=60).returncode == 0
        next_prompt(boxes, 2)  # another set's second volume is not ours
        boxes.drive("press-caption", "OK", "gone")
        next_prompt(boxes, 2)
        volumes[1].write_bytes(b"MZ" + bytes(300000))  # no package at all
        boxes.drive("press-caption", "OK", "gone")
        next_prompt(boxes, 2)
        volumes[1].write_bytes(right)
        boxes.drive("press-caption", "OK", "gone")
        wait_for_the_end(win, win.temp)
        lines = viewer.lines()
    assert_engine_saw_the_whole_payload(win, starter)
    assert sum("EjectCD(" in l and l.endswith("Setup.exe.002)=FALSE") for l in lines) == 3, lines


@pytest.mark.parametrize("first", ["missing", "of another build"])
def test_copy_asks_for_a_first_volume_that_is_missing_or_of_another_build(win, stubpack, first):
    starter, volumes = make_disk_set(win, stubpack, win.workdir / "set")
    right = volumes[0].read_bytes()
    if first == "missing":
        volumes[0].unlink()
    else:
        _, others = make_disk_set(win, stubpack, win.workdir / "other", seed="8")
        shutil.copy(others[0], volumes[0])
    boxes = Boxes(win, wait_ms=60000)
    assert win.run(starter, env=run_env(win), timeout=60).returncode == 0
    next_prompt(boxes, 1)
    volumes[0].write_bytes(right)
    boxes.drive("press-caption", "OK", "gone")
    wait_for_the_end(win, win.temp)
    assert_engine_saw_the_whole_payload(win, starter)


def test_starter_that_cannot_copy_itself_says_why_and_fails(win, stubpack):
    starter, _ = make_disk_set(win, stubpack, win.workdir / "set")
    taken = {p.name[0].upper() for p in (win.prefix / "dosdevices").iterdir()}
    nowhere = next(c for c in "QRSTUVWXY" if c not in taken) + ":\\Nowhere\\Temp"
    boxes = Boxes(win, wait_ms=60000)
    with RegistryTemp(win, nowhere):
        proc = win.start(starter, env=run_env(win))
        box = boxes.show()
        assert box["caption"] == "Error"
        assert f"{nowhere}\\SETUP_" in box["text"] and "\\Y_Setup.exe" in box["text"]
        assert "Unable to copy the setup to the temporary folder!" in box["text"]
        reason = box["text"].split("Unable to copy the setup to the temporary folder!")[1].strip()
        assert reason, "the system's reason follows"
        boxes.enter()
        assert proc.wait(timeout=60) not in (0, None)
    assert read_reports(win) == []
    assert temp_left(win) == []


def test_read_only_starter_as_copied_off_a_cd_leaves_nothing(win, stubpack):
    # Files copied off a CD keep their read-only attribute, and so would the
    # starter's copy of itself, which could then never delete itself.
    starter, _ = make_disk_set(win, stubpack, win.workdir / "set")
    starter.chmod(0o444)
    try:
        assert win.run(starter, env=run_env(win), timeout=60).returncode == 0
        wait_for_the_end(win, win.temp)
    finally:
        starter.chmod(0o644)
    assert_engine_saw_the_whole_payload(win, starter)
