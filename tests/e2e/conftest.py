"""End-to-end harness: the real Stub.exe under Wine with Xvfb.

One test run owns one private WINEPREFIX under the build folder (never
~/.wine), one Xvfb on a free display and one persistent wineserver; it stops
exactly the processes it started, by pid. Every test gets a clean Windows
temporary folder and a fresh work folder on drive C.
"""
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))
from winelib import Wine, Stubpack, start_xvfb  # noqa: E402
import httplib  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("STUB_BUILD_DIR", ROOT / "build")).resolve()
WIN_BIN = BUILD / "windows"
NATIVE_BIN = BUILD / "native"
E2E_DIR = BUILD / "e2e"
ARTIFACTS = E2E_DIR / "artifacts"


def stop_wine_session(server, env):
    """Ends every Windows process of this run's prefix (the services wineboot
    started among them, which outlive a killed server), then the server."""
    try:
        subprocess.run(["wineserver", "-k"], env=env, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        pass
    _stop(server, "wineserver")


def _stop(proc, name):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@pytest.fixture(scope="session")
def wine():
    for needed in (WIN_BIN / "Stub.exe", NATIVE_BIN / "tools/stubpack/stubpack"):
        if not needed.exists():
            pytest.exit(f"missing {needed}: build the native and windows presets first", returncode=2)
    prefix = E2E_DIR / "prefix"
    if prefix.exists():
        shutil.rmtree(prefix)
    prefix.mkdir(parents=True)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)

    xvfb, display = start_xvfb()
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), DISPLAY=display, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)  # WinINet would send the tests' requests to 127.0.0.1 through it
    # Wine names host files in the host's character set: without UTF-8 it
    # cannot make a file whose name holds, say, Japanese characters. The
    # Windows code pages stay those of the locale.
    ctype = env.get("LC_ALL") or env.get("LC_CTYPE") or env.get("LANG") or ""
    if "UTF-8" not in ctype.upper().replace("UTF8", "UTF-8"):
        env.pop("LC_ALL", None)
        env["LC_CTYPE"] = "C.UTF-8"
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    w = Wine(prefix, env, WIN_BIN, ARTIFACTS)
    try:
        w.boot()
        yield w
    finally:
        w.stop_started()
        stop_wine_session(server, env)
        _stop(xvfb, "Xvfb")


@pytest.fixture
def win(wine, request):
    """The Wine session with a clean temporary folder and a fresh work folder."""
    wine.clean_temp()
    wine.new_workdir(request.node.name)
    yield wine
    wine.stop_started()
    strays = wine.end_strays()
    if strays:
        print(f"\n{request.node.name} left running, now ended: " + "; ".join(strays.values()))


@pytest.fixture(scope="session")
def stubpack():
    return Stubpack(NATIVE_BIN / "tools/stubpack/stubpack", WIN_BIN / "Stub.exe")


# --- HTTP servers ----------------------------------------------------------------


class HttpServers:
    """The session's servers on 127.0.0.1 (see httplib): nginx over http and
    https with the files below in its docroot, and our fault server."""

    SIZES = {"zero.bin": 0, "small.bin": 100, "ten.bin": 10 << 20, "seventeen.bin": 17 << 20}
    # Past 2 GiB and 32-bit positions, with markers where they cross.
    HUGE = "huge.bin"
    HUGE_SIZE = (5 << 29) + 4097
    HUGE_MARKERS = {0: b"first bytes", (1 << 31) - 3: b"across 2 GiB", HUGE_SIZE - 9: b"last bytes"[:9]}

    def __init__(self, folder):
        self.folder = folder
        self.docroot = folder / "docroot"
        for name, size in self.SIZES.items():
            httplib.write_content(self.docroot / name, size, seed=size)
        httplib.sparse_file(self.docroot / self.HUGE, self.HUGE_SIZE, self.HUGE_MARKERS)
        self.certs = httplib.make_certificates(folder / "certs")
        self.nginx = httplib.Nginx(folder / "nginx", self.docroot, self.certs)
        self.faults = httplib.FaultServer()

    def start(self):
        self.nginx.start()
        self.faults.start()

    def stop(self):
        self.faults.stop()
        self.nginx.stop()


@pytest.fixture(scope="session")
def http_servers():
    folder = E2E_DIR / "http"
    if folder.exists():
        shutil.rmtree(folder)
    servers = HttpServers(folder)
    servers.start()
    try:
        yield servers
    finally:
        servers.stop()


@pytest.fixture(scope="session")
def trusted_ca(wine, http_servers):
    """The test CA, trusted in this run's Wine prefix only."""
    r = wine.run(wine.helper("TrustCert"), wine.win_path(http_servers.certs.ca_der), timeout=120)
    assert r.returncode == 0 and "Trusted" in r.stdout, r.stdout + r.stderr
    return http_servers.certs
