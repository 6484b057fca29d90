"""The main job's web launcher: builds a setup package of the sample files
for the web, a web launcher for it in one command, serves the package from
a local nginx on 127.0.0.1 and starts the launcher under Wine as a user
would, answering its download question; reports the question, the requests
the server saw, the engine's run and what was left behind."""
import shutil
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests/e2e"))
import httplib  # noqa: E402
from setuplib import exit_code_of, read_reports, start_launcher, temp_left  # noqa: E402
from uilib import Boxes  # noqa: E402

ENGINE_EXIT = 0
TOKEN = "Torvix-Sample-1.0"


def run(wine, stubpack, files, engine, args):
    """Runs the demonstration in wine's work folder; True when the engine ran
    from the downloaded package and nothing was left behind."""
    work = wine.workdir / "web"
    docroot = work / "docroot" / "downloads"
    docroot.mkdir(parents=True)
    setup = stubpack.build(docroot / "Setup.exe", files, engine, *args, "--version", "3", "--setup-token", TOKEN)
    nginx = httplib.Nginx(work / "nginx", work / "docroot")
    nginx.start()
    try:
        launcher = work / "WebSetup.exe"
        r = stubpack.run("--stub", stubpack.stub, "--web-launcher", setup, "--setup-url", nginx.url("downloads"),
                         "--confirm-download", "--out", launcher)
        if r.returncode != 0:
            print(f"the web launcher could not be built: {r.stderr.strip()}")
            return False
        print(f"web launcher: {launcher} ({launcher.stat().st_size} bytes) for {setup.name} "
              f"({setup.stat().st_size} bytes) served at {nginx.url('downloads/Setup.exe')}")

        report = work / "engine-report.txt"
        proc = start_launcher(wine, launcher, env={"FAKE_ENGINE_REPORT": wine.win_path(report),
                                                   "FAKE_ENGINE_EXIT": ENGINE_EXIT})
        boxes = Boxes(wine, wait_ms=60000)
        box = boxes.show()
        shot = wine.screenshot("web-confirm-download")
        question = " ".join(line.strip() for line in box["text"].splitlines() if line.strip())
        print(f'the launcher asked ("{box["caption"]}"): {question}; screenshot {shot}')
        boxes.press_caption("Yes")
        code = exit_code_of(proc, timeout=180)

        requests = [q for q in nginx.requests() if q["uri"] == "/downloads/Setup.exe"]
        print("the server saw:")
        for q in requests:
            print(f'  {q["method"]} {q["uri"]} {q["status"]}, {q["bytes"]} bytes, user agent "{q["agent"]}"')
        calls = read_reports(wine, report)
        if calls:
            print("the setup engine ran from the downloaded package:")
            print(f"  command line: {calls[0]['CMDLINE']}")
            print("  extracted beside it: " + ", ".join(f"{n} ({s} bytes)" for n, s in sorted(calls[0]["FILES"].items())))
        else:
            print("the setup engine did not run")
        print(f"the engine's exit code {ENGINE_EXIT}; WebSetup.exe exit code: {code}")
        left = temp_left(wine)
        print(f"temporary folder {wine.win_path(wine.temp)}: "
              + ("empty (the download and the extraction removed)" if not left else "still holds " + ", ".join(left)))
        got = any(q["method"] == "GET" and q["bytes"] == setup.stat().st_size for q in requests)
        return bool(calls) and got and not left and code == ENGINE_EXIT
    finally:
        nginx.stop()
        shutil.rmtree(work / "nginx" / "temp", ignore_errors=True)
