"""Builds the sample package and runs it under Wine, reporting what happened."""
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests/e2e"))
from conftest import NATIVE_BIN, WIN_BIN, _start_xvfb, _stop, stop_wine_session  # noqa: E402
from winelib import Stubpack, Wine  # noqa: E402
import os  # noqa: E402


def main():
    work = ROOT / "build" / "sample"
    prefix = work / "prefix"
    if work.exists():
        shutil.rmtree(work)
    prefix.mkdir(parents=True)
    xvfb, display = _start_xvfb()
    env = dict(os.environ, WINEPREFIX=str(prefix), DISPLAY=display, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
    server = subprocess.Popen(["wineserver", "-f", "-p"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine = Wine(prefix, env, WIN_BIN, work)
    try:
        wine.boot()
        wine.clean_temp()
        wine.new_workdir("sample")
        files = wine.workdir / "files"
        shutil.copytree(ROOT / "samples/files", files)
        shutil.copy(WIN_BIN / "FakeEngine.exe", files / "Setup_Engine.exe")
        args = ["--engine-params", "/sample"]
        languages = ROOT / "samples/Languages.txt"
        if languages.exists():
            args += ["--language", languages]
        setup = Stubpack(NATIVE_BIN / "tools/stubpack/stubpack", WIN_BIN / "Stub.exe").build(
            wine.workdir / "Setup.exe", files, "Setup_Engine.exe", *args)
        report = wine.workdir / "engine-report.txt"
        print(f"sample package: {setup} ({setup.stat().st_size} bytes)")
        r = wine.run(setup, env={"FAKE_ENGINE_REPORT": wine.win_path(report), "FAKE_ENGINE_EXIT": 0},
                     timeout=120)
        print(f"Setup.exe exit code: {r.returncode}")
        if report.exists():
            print("the setup engine ran:")
            print("  " + report.read_text().replace("\r\n", "\n").strip().replace("\n", "\n  "))
        else:
            print("the setup engine did not run")
        left = sorted(p.name for p in wine.temp.iterdir())
        print(f"temporary folder {wine.win_path(wine.temp)}: "
              + ("empty" if not left else "still holds " + ", ".join(left)))
        return 0
    finally:
        wine.stop_started()
        stop_wine_session(server, env)
        _stop(xvfb, "Xvfb")


if __name__ == "__main__":
    sys.exit(main())
