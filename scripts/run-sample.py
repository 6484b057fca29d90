"""Builds the sample package and runs it under Wine as a user would start it,
reporting the whole run: the progress window while the files are extracted
(with a screenshot), the stand-in setup engine with its command line, the
exit code the launcher passes on and the temporary folder afterwards. Then
the same files as a web setup (scripts/web_sample.py): a web launcher that
downloads its package from a local nginx and runs it."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests/e2e"))
from conftest import NATIVE_BIN, WIN_BIN, _stop, stop_wine_session  # noqa: E402
from setuplib import Probe, read_reports, setup_folder, temp_left  # noqa: E402
from winelib import Stubpack, Wine, start_xvfb  # noqa: E402
sys.path.insert(0, str(ROOT / "scripts"))
import web_sample  # noqa: E402

ENGINE_EXIT = 0


def main():
    work = ROOT / "build" / "sample"
    prefix = work / "prefix"
    if work.exists():
        shutil.rmtree(work)
    prefix.mkdir(parents=True)
    xvfb, display = start_xvfb()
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
        stubpack = Stubpack(NATIVE_BIN / "tools/stubpack/stubpack", WIN_BIN / "Stub.exe")
        setup = stubpack.build(wine.workdir / "Setup.exe", files, "Setup_Engine.exe", *args)
        report = wine.workdir / "engine-report.txt"
        folder = setup_folder(wine, setup)
        print(f"sample package: {setup} ({setup.stat().st_size} bytes)")

        proc = wine.start(setup, env={"FAKE_ENGINE_REPORT": wine.win_path(report), "FAKE_ENGINE_EXIT": ENGINE_EXIT})
        window = Probe(wine, wine.win_path(setup)).describe(visible=True, ms=60000)
        shot = wine.screenshot("progress-window")
        label = next(c for c in window["children"] if c["class"].lower() == "static")
        bar = max((c for c in window["children"] if c["class"].lower() == "msctls_progress32"),
                  key=lambda c: c["width"])
        print(f'progress window shown: "{window["title"]}", status line "{label["text"]}", '
              f'progress bar at {bar["pos"]} of {bar["high"]}; screenshot {shot}')
        out, _ = proc.communicate(timeout=120)

        calls = read_reports(wine)
        if calls:
            call = calls[0]
            print("the setup engine ran:")
            print(f"  command line: {call['CMDLINE']}")
            print(f"  started from: {call['SELF']}")
            print("  extracted beside it: " + ", ".join(f"{n} ({s} bytes)" for n, s in sorted(call["FILES"].items())))
        else:
            print("the setup engine did not run")
        print(f"the engine's exit code {ENGINE_EXIT}; Setup.exe exit code: {proc.returncode}")
        gone = not wine.unix_path(folder).exists()
        left = temp_left(wine)
        print(f"extraction folder {folder}: " + ("removed" if gone else "still there"))
        print(f"temporary folder {wine.win_path(wine.temp)}: "
              + ("empty" if not left else "still holds " + ", ".join(left)))
        package_ok = calls and gone and not left and proc.returncode == ENGINE_EXIT
        print()
        web_ok = web_sample.run(wine, stubpack, files, "Setup_Engine.exe", args)
        return 0 if package_ok and web_ok else 1
    finally:
        wine.stop_started()
        stop_wine_session(server, env)
        _stop(xvfb, "Xvfb")


if __name__ == "__main__":
    sys.exit(main())
