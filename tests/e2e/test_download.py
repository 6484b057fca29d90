"""The HTTP download under Wine, through DownloadProbe, against servers we did
not write (Debian's nginx over http and https) and our fault server: files
of every size arrive exactly or fail with the known texts, every fault keeps
the old target and says so, closing the window aborts, a file past 2 GiB
downloads, and WinINet comes from the system folder only."""
import os
import shutil
import subprocess
import time

import pytest

from conftest import HttpServers
from httplib import content, dos_stamp, http_date, temp_name

OLD = b"the old contents"
WM_CLOSE = 16


def parse(stdout):
    out = {}
    for line in stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep:
            out[key.strip()] = value.rstrip("\r")
    return out


def download(win, url, target, *args, timeout=120, probe=None):
    """Runs the probe; target is a Unix path, or None for a memory download."""
    r = win.run(probe or win.helper("DownloadProbe"), *args, url, win.win_path(target) if target else "-",
                timeout=timeout)
    assert r.returncode == 0, r.stdout + r.stderr
    return parse(r.stdout)


def old_target(win, name="Setup.exe"):
    target = win.workdir / name
    target.write_bytes(OLD)
    return target


def others(win, target):
    """Files beside the target other than itself."""
    return sorted(p.name for p in target.parent.iterdir() if p != target)


def requests_for(nginx, uri):
    return [(r["method"], r["agent"], r["status"], r["bytes"]) for r in nginx.requests() if r["uri"] == uri]


@pytest.mark.parametrize("name", ["small.bin", "ten.bin", "zero.bin"])
def test_nginx_files_arrive_exactly_after_a_head_or_fail_with_file_not_found(win, http_servers, name):
    nginx = http_servers.nginx
    size = HttpServers.SIZES[name]
    target = old_target(win)
    url = nginx.url(name)
    res = download(win, url, target)
    if size == 0:
        assert res["Error"] == f"{url} --- File Not Found !"
        assert target.read_bytes() == OLD and res["Shown"] == "0"
    else:
        assert res["Error"] == ""
        assert target.read_bytes() == content(size, seed=size)
        # The bar: 1 to ceil(size / chunk) + 1, one step per chunk's worth, full at the end.
        chunk = min(max(size // 10, 1), 8192)
        assert int(res["Range"]) == -(-size // chunk) + 1 == int(res["Position"])
        assert int(res["Steps"]) == int(res["Range"]) - 1
        assert res["Shown"] == "1"
    assert others(win, target) == []
    seen = win.wait_for(lambda: len(requests_for(nginx, "/" + name)) >= 2 and requests_for(nginx, "/" + name),
                        what="the access log")
    # A HEAD with the size agent (no body moves), then the GET with the download agent.
    assert seen[-2:] == [("HEAD", "HTTP_Connect_2", 200, 0), ("GET", "HTTP_Connect_3", 200, size)]


def test_https_downloads_with_the_test_ca_and_refuses_an_untrusted_certificate(win, http_servers, trusted_ca):
    nginx = http_servers.nginx
    target = old_target(win)
    res = download(win, nginx.https_url("ten.bin"), target)
    assert res["Error"] == ""
    assert target.read_bytes() == content(10 << 20, seed=10 << 20)

    target = old_target(win, "Untrusted.exe")
    url = nginx.untrusted_url("ten.bin")
    res = download(win, url, target)
    assert res["Error"].startswith(f"Unable to open Internet Connection: {url} (")
    assert "certificate" in res["Error"]
    assert target.read_bytes() == OLD and others(win, target) == ["Setup.exe"]
    assert not [r for r in nginx.requests() if r["port"] == nginx.untrusted_port and r["method"] == "GET"]


FAULTS = [
    # mode, parameters, error text after "Setup.exe --- Error downloading file" or the whole text, temp file left
    ("short", {}, " (the server sent 500 of 1000 bytes)", True),
    ("reset", {}, " (", True),
    ("nolength", {}, " (the server announced no length)", False),
    ("zero", {}, "{url} --- File Not Found !", False),
    ("html404", {}, "{url} --- File Not Found !", False),
    ("status", {"code": 503}, " (the server answered 503 Service Unavailable)", False),
]


@pytest.mark.parametrize("mode,params,error,left", FAULTS, ids=[f[0] for f in FAULTS])
def test_server_faults_keep_the_old_target_and_report_an_error(win, http_servers, mode, params, error, left):
    faults = http_servers.faults
    target = old_target(win)
    url = faults.url(mode, "Setup.exe", size=1000, **params)
    res = download(win, url, target)
    expected = error.format(url=url) if error.startswith("{url}") else "Setup.exe --- Error downloading file" + error
    assert res["Error"].startswith(expected), res["Error"]
    assert target.read_bytes() == OLD
    assert others(win, target) == ([temp_name("Setup.exe", 1000, 0)] if left else [])
    assert res["DataSize"] == "0"


def test_an_html_page_in_place_of_the_file_is_found_by_the_error_page_check(win, http_servers):
    target = old_target(win)
    url = http_servers.faults.url("html200", "Setup.exe")
    res = download(win, url, target)
    # A page that comes with a length is downloaded like a file; its caller
    # learns what it is from the error-page check.
    assert res["Error"] == "" and res["ServerErrorPage"] == "1"
    assert res["ErrorPageMessage"] == (f"<B>404 File Not Found...</B><P><P>URL:  {url}.<P><P>Please make sure the "
                                       "file is available and access is allowed to this file.")


def test_memory_downloads_take_a_small_text_and_refuse_no_length_or_too_much(win, http_servers):
    faults, nginx = http_servers.faults, http_servers.nginx
    out = win.workdir / "data.txt"
    res = download(win, faults.url("ok", "News.txt", size=5000, seed=9), None, "--data-out", win.win_path(out))
    assert res["Error"] == "" and res["DataSize"] == "5000"
    assert out.read_bytes() == content(5000, seed=9)

    res = download(win, faults.url("nolength", "News.txt", size=5000), None)
    assert res["Error"] == "News.txt --- Error downloading file (the server announced no length)"
    assert res["DataSize"] == "0"

    res = download(win, nginx.url("seventeen.bin"), None)
    assert res["Error"] == ("seventeen.bin --- Error downloading file (the server announced 17825792 bytes, "
                            "more than the 16777216 a text may have)")
    assert res["DataSize"] == "0"


def _probe(win, *args, timeout=60):
    r = win.run(win.helper("MainWindowProbe"), *args, timeout=timeout)
    return r.returncode, r.stdout.strip()


@pytest.mark.parametrize("server", ["trickle", "nginx-slow"])
def test_closing_the_window_aborts_the_download_and_the_next_one_clears_its_leftover(win, http_servers, server):
    target = old_target(win)
    for name in ("Setup.exe.bak", "Setup.exe.txt"):
        (win.workdir / name).write_bytes(b"not ours")
    if server == "trickle":
        size, when = 4_000_000, 1709649010  # 5 March 2024, 14:30:10 UTC
        url = http_servers.faults.url("trickle", "Setup.exe", size=size, piece=1024, every=20, lm=http_date(when))
        stamp = dos_stamp(when)
    else:
        name = "ten.bin"
        size = HttpServers.SIZES[name]
        url = http_servers.nginx.url("slow/" + name)
        stamp = dos_stamp(int(os.path.getmtime(http_servers.docroot / name)))
    proc = win.start(win.helper("DownloadProbe"), url, win.win_path(target))
    assert _probe(win, "progress", "StubDownloadProbe", 3, 60000)[0] == 0
    rc, desc = _probe(win, "describe", "StubDownloadProbe", 5000, "visible")
    assert rc == 0 and '"visible":true' in desc
    if server == "trickle":
        win.screenshot("download-window")
    assert _probe(win, "send", "StubDownloadProbe", WM_CLOSE, 0, 0)[0] == 0
    out, _ = proc.communicate(timeout=60)  # well before the server would have sent it all
    res = parse(out)
    assert res["Error"] == "Download Aborted"
    print(f"{server}: the download ended {res['AbortSeconds']} s after the close request")
    assert target.read_bytes() == OLD
    leftover = temp_name("Setup.exe", size, stamp)
    assert others(win, target) == sorted([leftover, "Setup.exe.bak", "Setup.exe.txt"])
    arrived = (win.workdir / leftover).read_bytes()
    assert 0 < len(arrived) < size and arrived == content(size, seed=0 if server == "trickle" else size)[:len(arrived)]

    # The next download of the target removes the leftover (and only it).
    if server == "trickle":
        url = http_servers.faults.url("ok", "Setup.exe", size=size, lm=http_date(when + 3600))
    else:
        url = http_servers.nginx.url(name)
    res = download(win, url, target)
    assert res["Error"] == ""
    assert target.read_bytes() == content(size, seed=0 if server == "trickle" else size)
    assert others(win, target) == ["Setup.exe.bak", "Setup.exe.txt"]


def test_a_file_past_2_gib_downloads_exactly(win, http_servers):
    target = win.workdir / "Huge.exe"
    source = http_servers.docroot / HttpServers.HUGE
    try:
        res = download(win, http_servers.nginx.url(HttpServers.HUGE), target, "--no-window", timeout=600)
        assert res["Error"] == ""
        assert target.stat().st_size == HttpServers.HUGE_SIZE
        assert int(res["Range"]) == -(-HttpServers.HUGE_SIZE // 8192) + 1 == int(res["Position"])
        assert subprocess.run(["cmp", str(source), str(target)], timeout=300).returncode == 0
        print(f"2.5 GiB download: {res['Seconds']} s, peak memory {int(res['PeakMemory']) >> 20} MiB")
        assert int(res["PeakMemory"]) < 64 << 20
    finally:
        target.unlink(missing_ok=True)


def test_size_query_logs_and_winenet_comes_from_the_system_folder(win, http_servers):
    nginx = http_servers.nginx
    # A copy of the probe in the work folder, with a planted "WinINet.dll"
    # beside it that would break every call if it were loaded.
    probe = win.workdir / "DownloadProbe.exe"
    shutil.copy(win.helper("DownloadProbe"), probe)
    (win.workdir / "WinINet.dll").write_bytes(b"MZ not a library" + bytes(4096))
    huge = nginx.url(HttpServers.HUGE)
    r = win.run(probe, "--log", "--size", huge)
    assert parse(r.stdout)["Size"] == str(HttpServers.HUGE_SIZE)
    r = win.run(probe, "--log", "--size", nginx.url("missing.bin"))
    assert parse(r.stdout)["Size"] == "-1"
    assert requests_for(nginx, "/" + HttpServers.HUGE)[-2:] == [("HEAD", "HTTP_Connect_2", 200, 0)] * 2

    # A URL without a scheme is fetched over http; a failure writes its log line.
    target = old_target(win)
    res = download(win, nginx.url("small.bin").removeprefix("http://"), target, "--log", probe=probe)
    assert res["Error"] == "" and target.read_bytes() == content(100, seed=100)
    res = download(win, http_servers.faults.url("short", "Setup.exe", size=1000), target, "--log", probe=probe)
    assert res["Error"].startswith("Setup.exe --- Error downloading file")

    log = (win.workdir / "X_DownloadProbe.log").read_text(errors="replace")
    assert f"HTTP_GetFileSize={HttpServers.HUGE_SIZE}  {huge}" in log
    assert f"HTTP_GetFileSize=-1  {nginx.url('missing.bin')}" in log
    assert " HTTP_DownloadFile_Incremental: Setup.exe --- Error downloading file (the server sent 500 of 1000" in log

    res = parse(win.run(probe, "--connected").stdout)
    assert res["Connected"] in ("0", "1") and (res["Connected"] == "1" or res["Reason"])
