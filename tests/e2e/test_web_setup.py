"""The web launcher under Wine, built in one command from the setup package
it fetches and started as a user starts it: the question with the size, a
declined and a confirmed download from nginx over http and https, the user
agents in the server's log, the engine's command line naming the web
launcher and its exit code passed on, a copy beside the launcher used
without any request, the agent copy of a launcher with data appended, the
downloaded file held while it runs, and every bad download ending with its
message, no engine and nothing left in the temporary folder."""
import shutil

import pytest

from httplib import free_port
from setuplib import (ENGINE, Probe, box_then_exit, engine_env, exit_code_of, make_payload, make_setup,
                      payload_records, read_reports, setup_folder, start_launcher, temp_left, thread_token, change_byte)
from uilib import Boxes

TOKEN = "Product-7.1-build-42"
CANCELLED, SOURCE_ABSENT, DAMAGED = 1602, 1612, 1620
WM_CLOSE = 16
FILES = {"ReadMe.txt": 16, "Data.bin": 16384}


def _setup_package(win, stubpack, *args, token=TOKEN, name="Setup.exe", payload=None):
    """A setup package ready for the web: version 3 with its token."""
    return make_setup(win, stubpack, "--version", "3", "--setup-token", token, *args, name=name,
                      folder=win.workdir / "build", payload=payload)


def _sized_setup_package(win, stubpack, size):
    """A setup package of exactly size bytes: stored records, padded."""
    payload = make_payload(win, "payload-sized")
    pad = payload / "Pad.bin"
    pad.write_bytes(b"")
    for _ in range(4):
        setup = _setup_package(win, stubpack, "--stored", payload=payload)
        missing = size - setup.stat().st_size
        if missing == 0:
            return setup
        pad.write_bytes(b"p" * (pad.stat().st_size + missing))
    raise AssertionError(f"could not build a package of {size} bytes")


def _launcher(win, stubpack, setup, url, *args, folder=None, name="WebSetup.exe"):
    folder = folder or win.workdir
    folder.mkdir(parents=True, exist_ok=True)
    out = folder / name
    r = stubpack.run("--stub", stubpack.stub, "--web-launcher", setup, "--setup-url", url, "--out", out,
                     "--seed", "7", *args)
    assert r.returncode == 0, r.stderr
    return out


def _serve(http_servers, win, setup, name="Setup.exe"):
    """Puts setup into nginx's docroot; returns the folder's path on the server."""
    folder = http_servers.docroot / "web" / win.workdir.name
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(setup, folder / name)
    return f"web/{win.workdir.name}"


def _requests(nginx, uri):
    return [(r["method"], r["agent"], r["status"], r["bytes"]) for r in nginx.requests() if r["uri"] == uri]


def _listing(win, extra=None):
    return dict(FILES, **{ENGINE: win.helper("FakeEngine").stat().st_size}, **(extra or {}))


def test_confirmation_no_fetches_nothing_and_yes_downloads_and_runs_the_engine(win, stubpack, http_servers):
    nginx = http_servers.nginx
    setup = _sized_setup_package(win, stubpack, 5242880)
    path = _serve(http_servers, win, setup)
    launcher = _launcher(win, stubpack, setup, nginx.url(path), "--confirm-download")
    boxes = Boxes(win)

    proc = start_launcher(win, launcher, env=engine_env(win))
    box = boxes.show()
    assert box["caption"] == "Confirm"
    assert "INTERNET DOWNLOAD" in box["text"] and "Continue with Setup?" in box["text"]
    assert "Size: 5.00 MB" in box["text"], box["text"]
    win.screenshot("web-confirm-download")
    boxes.press_caption("No")
    assert exit_code_of(proc) == CANCELLED
    assert not boxes.is_open(), "No is no error"
    assert read_reports(win) == []
    assert _requests(nginx, f"/{path}/Setup.exe") == [], "No: not even a connection"
    assert temp_left(win) == []

    proc = start_launcher(win, launcher, env=engine_env(win, exit=7))
    boxes.show()
    boxes.press_caption("Yes")
    assert exit_code_of(proc) == 7, "the engine's exit code is the launcher's"
    [call] = read_reports(win)
    folder = setup_folder(win, launcher)
    token = thread_token(call["CMDLINE"])
    assert call["CMDLINE"] == f'{folder}\\{ENGINE} /TH_ID={token} /OriginExe="{win.win_path(launcher)}"'
    assert call["SHOW"] == "5"
    assert call["FILES"] == _listing(win, {"Pad.bin": (win.workdir / "payload-sized/Pad.bin").stat().st_size})
    uri = f"/{path}/Setup.exe"
    seen = win.wait_for(lambda: len(_requests(nginx, uri)) >= 2 and _requests(nginx, uri), what="the access log")
    assert seen == [("HEAD", "HTTP_Connect_2", 200, 0), ("GET", "HTTP_Connect_3", 200, 5242880)]
    assert temp_left(win) == []


def test_a_copy_beside_the_launcher_runs_without_any_request_unless_it_always_downloads(win, stubpack, http_servers):
    nginx = http_servers.nginx
    setup = _setup_package(win, stubpack)
    path = _serve(http_servers, win, setup)
    beside = win.workdir / "Setup.exe"
    shutil.copy(setup, beside)

    launcher = _launcher(win, stubpack, setup, nginx.url(path), "--confirm-download")
    r = win.run(launcher, env=engine_env(win, exit=3), timeout=90)
    assert r.returncode == 3, "no question, no download: the copy beside runs"
    [call] = read_reports(win)
    assert call["FILES"] == _listing(win)
    assert f'/OriginExe="{win.win_path(launcher)}"' in call["CMDLINE"]
    assert _requests(nginx, f"/{path}/Setup.exe") == []
    assert beside.read_bytes() == setup.read_bytes(), "a copy beside is never deleted"
    assert temp_left(win) == []

    always = _launcher(win, stubpack, setup, nginx.url(path), "--always-download", name="Always.exe")
    r = win.run(always, "/hide", env=engine_env(win, exit=4), timeout=90)
    assert r.returncode == 4
    assert len(read_reports(win)) == 2
    assert win.wait_for(lambda: ("GET", "HTTP_Connect_3", 200, setup.stat().st_size) in
                        _requests(nginx, f"/{path}/Setup.exe"), what="the download in the log")
    assert beside.exists() and temp_left(win) == []


def test_a_launcher_named_like_its_setup_file_is_not_taken_for_it(win, stubpack, http_servers):
    nginx = http_servers.nginx
    setup = _setup_package(win, stubpack)
    path = _serve(http_servers, win, setup)
    launcher = _launcher(win, stubpack, setup, nginx.url(path), name="Setup.exe")
    r = win.run(launcher, "/hide", env=engine_env(win, exit=6), timeout=90)
    assert r.returncode == 6, "the launcher ran itself in place of its setup file"
    assert win.wait_for(lambda: ("GET", "HTTP_Connect_3", 200, setup.stat().st_size) in
                        _requests(nginx, f"/{path}/Setup.exe"), what="the download in the log")
    assert temp_left(win) == []


def test_https_in_silent_mode_asks_nothing_and_never_shows_the_window(win, stubpack, http_servers, trusted_ca):
    nginx = http_servers.nginx
    setup = _setup_package(win, stubpack)
    path = _serve(http_servers, win, setup)
    # Built the old way, with no SHA-256 of its setup file (five fields): it
    # fetches and runs its setup file as launchers in the field do.
    launcher = _launcher(win, stubpack, setup, nginx.https_url(path), "--confirm-download", "--no-setup-hash")
    watch = Probe(win, win.win_path(launcher)).watch()
    r = win.run(launcher, "/hide", env=engine_env(win), timeout=90)
    seen = watch()
    assert r.returncode == 0, r.stdout + r.stderr
    [call] = read_reports(win)
    token = thread_token(call["CMDLINE"])
    assert call["CMDLINE"] == (f'{setup_folder(win, launcher)}\\{ENGINE} /hide /TH_ID={token} '
                               f'/OriginExe="{win.win_path(launcher)}"')
    assert call["SHOW"] == "0"
    assert seen == {"seen": True, "visible": False}, "the download has no owner window"
    assert ("GET", "HTTP_Connect_3", 200, setup.stat().st_size) in [
        (r["method"], r["agent"], r["status"], r["bytes"]) for r in nginx.requests()
        if r["port"] == nginx.tls_port and r["uri"] == f"/{path}/Setup.exe"]
    assert temp_left(win) == []


@pytest.mark.parametrize("appended", [3000, 20000])
def test_agent_copy_is_the_launcher_cut_at_its_recorded_size_and_marked_as_agent(win, stubpack, appended):
    setup = _setup_package(win, stubpack, "--agent-exe", "ProductAgent.exe", "--write-agent-copy")
    launcher = _launcher(win, stubpack, setup, "http://127.0.0.1:9/none")
    built = launcher.read_bytes()
    with open(launcher, "ab") as f:
        f.write(b"\x5a" * appended)  # a signature added after the build
    shutil.copy(setup, win.workdir / "Setup.exe")
    copied = win.workdir / "copied"
    r = win.run(launcher, "/hide", env=engine_env(win, FAKE_ENGINE_COPY_TO=win.win_path(copied)), timeout=90)
    assert r.returncode == 0
    [call] = read_reports(win)
    assert call["FILES"] == _listing(win, {"ProductAgent.exe": len(built)})
    agent = (copied / "ProductAgent.exe").read_bytes()
    assert agent == built[:-5] + b"\x01" + built[-4:], "the launcher as built, its agent byte set"
    assert abs((copied / "ProductAgent.exe").stat().st_mtime - launcher.stat().st_mtime) < 2.1
    assert temp_left(win) == []


def test_the_downloaded_file_cannot_be_changed_or_deleted_while_it_runs(win, stubpack, http_servers):
    setup = _setup_package(win, stubpack)
    launcher = _launcher(win, stubpack, setup, http_servers.nginx.url(_serve(http_servers, win, setup)))
    proc = win.start(launcher, "/hide", env=engine_env(win, sleep_ms=8000))
    win.wait_for(lambda: read_reports(win), timeout=90, what="the engine")
    extraction = win.unix_path(setup_folder(win, launcher))
    [downloaded] = [p for p in win.temp.glob("*/Setup.exe") if p.parent != extraction]
    assert downloaded.parent.name.startswith("SETUP_"), "a folder of the run's own"
    name = win.win_path(downloaded)
    assert " " not in name, "run_cmd passes no quotes through"
    win.run_cmd(f"echo planted>> {name}")
    assert downloaded.read_bytes() == setup.read_bytes(), "written to"
    win.run_cmd(f"ren {name} Other.exe")
    win.run_cmd(f"del /f {name}")
    assert downloaded.read_bytes() == setup.read_bytes(), "renamed or deleted"
    assert win.run_cmd(f"type {name}").startswith("MZ"), "readers still read it"
    # Nor can the run's folders be renamed away, for others to take their names.
    for folder in (downloaded.parent, extraction):
        win.run_cmd(f"ren {win.win_path(folder)} Moved")
        assert folder.is_dir() and not (folder.parent / "Moved").exists(), f"{folder.name} was renamed"
    assert downloaded.read_bytes() == setup.read_bytes()
    assert proc.wait(timeout=90) == 0
    assert temp_left(win) == []


# -- bad downloads: each ends with its message, no engine, nothing left ----------------------

def _no_server(win, stubpack, servers):
    return f"http://127.0.0.1:{free_port()}/files", "Unable to open Internet Connection: {url}", SOURCE_ABSENT, ()


def _fault(mode, expected, code):
    def make(win, stubpack, servers):
        return servers.faults.url(mode, "", size=1000).rstrip("/"), expected, code, ()
    return make


def _served(content, expected, code, *launcher_args):
    def make(win, stubpack, servers):
        path = _serve(servers, win, content(win, stubpack))
        return servers.nginx.url(path), expected, code, launcher_args
    return make


def _other_build(win, stubpack):
    return _setup_package(win, stubpack, token="Product-7.2-build-1", name="Other.exe")


def _no_package(win, stubpack):
    junk = win.workdir / "junk.bin"
    junk.write_bytes(bytes(range(256)) * 80)
    return junk


def _bad_crc(win, stubpack):
    setup = _setup_package(win, stubpack, name="Damaged.exe")
    offset, length = payload_records(setup.read_bytes())[1]
    change_byte(setup, offset + length // 2)
    return setup


NOT_FOUND = "404 File Not Found...\r\n\r\nURL:  {url}."
BAD_DOWNLOADS = {
    "no server": _no_server,
    "a length of 0": _fault("zero", NOT_FOUND, SOURCE_ABSENT),
    "an HTML 404 page": _fault("html404", NOT_FOUND, SOURCE_ABSENT),
    "an HTML 200 page": _fault("html200", NOT_FOUND, SOURCE_ABSENT),
    "a body cut short": _fault("short", "Setup.exe --- Error downloading file (the server sent 500 of 1000 bytes)",
                               SOURCE_ABSENT),
    "a connection reset": _fault("reset", "Setup.exe --- Error downloading file (", SOURCE_ABSENT),
    "a file of another build": _served(_other_build, "Bad Secret Token!", DAMAGED),
    "a file that is no package": _served(_no_package, "Bad Secret Token!", DAMAGED),
    # A launcher that pins its setup file's SHA-256 refuses this before it
    # reads a record; one built without the pin relies on the checksum.
    "a setup file whose checksum fails": _served(_bad_crc, "Bad CRC!", DAMAGED, "--no-setup-hash"),
}


@pytest.mark.parametrize("case", list(BAD_DOWNLOADS))
def test_bad_download_shows_its_message_runs_nothing_and_leaves_nothing(win, stubpack, http_servers, case):
    base, expected, code, launcher_args = BAD_DOWNLOADS[case](win, stubpack, http_servers)
    setup = _setup_package(win, stubpack)
    launcher = _launcher(win, stubpack, setup, base, *launcher_args)
    proc = start_launcher(win, launcher, "/hide", env=engine_env(win))
    boxes = Boxes(win)
    box = boxes.show()
    assert box["caption"] == "Error"
    assert expected.format(url=f"{base}/Setup.exe") in box["text"], box["text"]
    if case == "an HTML 404 page":
        win.screenshot("web-not-found")
    boxes.enter()
    assert exit_code_of(proc) == code
    assert read_reports(win) == [], "an engine ran"
    assert temp_left(win) == []


def test_closing_the_window_during_the_download_aborts_it(win, stubpack, http_servers):
    nginx = http_servers.nginx
    setup = _sized_setup_package(win, stubpack, 3 << 20)
    path = _serve(http_servers, win, setup)
    launcher = _launcher(win, stubpack, setup, nginx.url(f"slow/{path}"))  # 64 KB/s
    probe = Probe(win, win.win_path(launcher))
    proc = start_launcher(win, launcher, env=engine_env(win))
    window = probe.describe(visible=True, ms=60000)
    assert any(c["text"] == "Downloading File..." for c in window["children"]), window
    probe.progress(8)
    win.screenshot("web-download-progress")
    probe.send(WM_CLOSE)
    assert box_then_exit(win, proc, "Download Aborted") == CANCELLED
    assert read_reports(win) == []
    assert temp_left(win) == []


REFUSED = {
    "a token given twice": ("--setup-token", "Other"),
    "a size given twice": ("--setup-size", "5"),
    "a payload": ("--files", "."),
    "an engine": ("--engine", "Engine.exe"),
    "version 2": ("--version", "2"),
    "a configuration field": ("--agent-exe", "Agent.exe"),
}


@pytest.mark.parametrize("case", list(REFUSED) + ["no address"])
def test_builder_refuses_what_a_web_launcher_reads_from_its_package(stubpack, tmp_path, case):
    files = tmp_path / "files"
    files.mkdir()
    (files / "Engine.exe").write_bytes(b"MZ engine")
    setup = stubpack.build(tmp_path / "Setup.exe", files, "Engine.exe", "--version", "3", "--setup-token", TOKEN)
    out = tmp_path / "WebSetup.exe"
    args = ["--setup-url", "http://example.com/f", *REFUSED.get(case, ())] if case != "no address" else []
    r = stubpack.run("--stub", stubpack.stub, "--web-launcher", setup, "--out", out, *args)
    assert r.returncode == 2, r.stdout + r.stderr
    lines = r.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("stubpack: error: "), r.stderr
    assert not out.exists()
