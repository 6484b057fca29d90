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


@pytest.fixture(scope="session")
def stubpack():
    return Stubpack(NATIVE_BIN / "tools/stubpack/stubpack", WIN_BIN / "Stub.exe")
