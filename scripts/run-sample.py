"""Builds the sample package and runs it under Wine as a user would start it,
reporting the whole run: the progress window while the files are extracted
(with a screenshot), the stand-in setup engine with its command line, the
exit code the launcher passes on and the temporary folder afterwards. Then
the same files as a web setup (scripts/web_sample.py): a web launcher that
downloads its package from a local nginx and runs it.

Then it shows the auto-update agent once: a sample product installed with
its agent, a newer release on a local nginx, the agent probing, shutting the
product's program down, installing the release through the setup run,
recording the new version, starting the program again and restarting
itself, with its log printed."""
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
import agentlib  # noqa: E402
import httplib  # noqa: E402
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
        sample_ok = calls and gone and not left and proc.returncode == ENGINE_EXIT
        print()
        web_ok = web_sample.run(wine, stubpack, files, "Setup_Engine.exe", args)
        agent_ok = demonstrate_agent(wine, work)
        return 0 if sample_ok and web_ok and agent_ok else 1
    finally:
        wine.stop_started()
        stop_wine_session(server, env)
        _stop(xvfb, "Xvfb")


class LocalWeb:
    """nginx on a free port of 127.0.0.1, serving a folder of its own."""

    def __init__(self, folder):
        self.docroot = folder / "docroot"
        self.nginx = httplib.Nginx(folder / "nginx", self.docroot)


def demonstrate_agent(wine, work):
    print()
    print("the auto-update agent:")
    wine.clean_temp()
    wine.new_workdir("agent")
    web = LocalWeb(work / "http")
    web.nginx.start()
    stubpack = Stubpack(NATIVE_BIN / "tools/stubpack/stubpack", WIN_BIN / "Stub.exe")
    try:
        product = agentlib.Product(wine, stubpack, web, name="Sample Product")
        product.settings(ProbeSecondsInterval=86400)
        product.release(RestartProcess=1)
        print(f"  installed: {wine.win_path(product.folder)} (version {product.setting('VersionOriginal')}), "
              f"agent {agentlib.AGENT}, program App.exe running")
        print(f"  on the server: {product.web_url}/Product.info and Update.exe (version 2)")
        app = product.app.start("close")
        # The update's engine puts its files into the product's folder, the
        # update's own agent among them.
        product.start("/DELAY=0", env=product.env(FAKE_ENGINE_COPY_TO=wine.win_path(product.folder)))
        product.wait_log("PerformAutoUpdate() - END    Result=", timeout=180)
        installed = product.lines("PerformAutoUpdate() - END    Result=TRUE") != []
        product.wait_log("TransientSettings=", timeout=120)  # the new agent, ten seconds later
        product.wait_x()
        restarted = product.app.exe.with_name("App.exe.log")
        wine.wait_for(restarted.exists, timeout=60, what="the program to run again")
        print("  agent log (" + wine.win_path(product.log_file) + "):")
        for line in product.log():
            print("    " + line)
        print(f"  the program was closed: {app.lines()[2:]}")
        print(f"  the program runs again: {restarted.read_text().splitlines()[:2]}")
        print(f"  installed version now: {product.setting('VersionOriginal')}; "
              f"ReadMe.txt: {(product.folder / 'ReadMe.txt').read_text().strip()!r}")
        product.stop()
        restarted.with_name(restarted.name + ".stop").write_text("stop")
        print("  the agent was stopped with ProdAgent.exe /STOP=0")
        return installed and product.setting("VersionOriginal") == "2"
    finally:
        web.nginx.stop()


if __name__ == "__main__":
    sys.exit(main())
