"""The update agent under Wine: an installed product (the stand-in FakeApp)
with its plain agent, releases on nginx and on a fault server, a monitor
that registers through /WM_MSG= and the UI driver answering the boxes."""
import datetime
import subprocess
import urllib.request

import pytest

from agentlib import MONTHS, Monitor, Product, news_text, now_seconds, today_text
from debuglib import DebugViewer
from processlib import recorded_urls, register_url_recorder
from setuplib import engine_env, read_reports
from uilib import Boxes, captions, plain

UPDATE_LINES = ["PerformAutoUpdate() - START", "PerformAutoUpdate() - END    Result="]


@pytest.fixture
def product(win, stubpack, http_servers):
    p = Product(win, stubpack, http_servers)
    yield p
    p.end_agent()  # an agent left running would keep the next test's from starting


@pytest.fixture
def boxes(win):
    return Boxes(win)


def restarted_app(product):
    """The log of the product's program as the agent started it again (no arguments)."""
    log = product.app.exe.with_name("App.exe.log")
    return log.read_text().splitlines() if log.exists() else []


def stop_restarted_app(product):
    log = product.app.exe.with_name("App.exe.log")
    if log.exists():
        log.with_name(log.name + ".stop").write_text("stop")
        product.win.wait_for(lambda: any(l.startswith("end ") for l in restarted_app(product)), timeout=60,
                             what="the restarted program to end")


def test_a_full_update_asks_shuts_down_installs_restarts_the_program_and_the_agent(win, product, boxes):
    product.release(RequestConfirmationBeforeDownload=1, RequestConfirmationBeforeInstall=1, RestartProcess=1)
    app = product.app.start("close")
    monitor = Monitor(win).start()
    transient = "|255|255|255|255|1|255|255|255|"  # InformFinish on, handed to the copy at its start
    try:
        product.start("/DELAY=1", monitor.switch(), f"/TRANSIENT={transient}")

        download = boxes.show()
        assert download["caption"] == "Update"
        assert plain(download["text"]) == "Update\r\n\r\nA new version of Product is ready.\r\nDownload it now?\r\n"
        boxes.press_caption("Yes")
        install = boxes.show()
        assert plain(install["text"]) == "Update\r\n\r\nInstall the new version of Product now?\r\n"
        assert app.running(), "nothing is shut down before the installation is agreed"
        boxes.press_caption("Yes")
        restart = boxes.show(wait_ms=120000)
        assert plain(restart["text"]) == "Product is up to date.\r\nStart it again now?"
        assert captions(restart) == ["&Yes", "&No"]
        boxes.press_caption("Yes")

        # The engine ran with the info file's path; the program had been closed.
        [call] = read_reports(win)
        info_path = win.win_path(product.folder / "Product.info")
        assert f' /OriginalInfoFile="{info_path}" /TH_ID=_' in call["CMDLINE"]
        assert call["CMDLINE"].endswith(f' /OriginExe="{win.win_path(product.x_copy)}" /AutoUpdateProg')
        assert "ProdAgent.exe" in call["FILES"], "the update's own agent was written beside its engine"
        assert app.lines()[2:] == ["WM_CLOSE 15 255 FakeApp", "end close"]
        win.wait_for(lambda: "ready" in restarted_app(product), timeout=60, what="the program to run again")
        assert product.setting("VersionOriginal") == "2"
        assert product.setting("Stamp") == "7"
        assert abs(int(product.setting("ReAskSecondsLast")) - now_seconds()) < 600
        assert not (product.folder / "Update.exe").exists()

        # The agent restarts itself through the plain agent, which waits ten
        # seconds and starts a new copy with the transient state.
        restart_line = (f'.. WinExec - "{win.win_path(product.agent)}" /_ZZ=99 /WAIT=10 /TRANSIENT={transient}')
        product.wait_log(restart_line)
        monitor.wait(43)
        product.wait_log("Wait 10 SEC")
        product.wait_log(f"TransientSettings={transient}", timeout=120)
        product.wait_x()
        log = product.log()
        assert log.index(".. PostMessage(WM_DESTROY)") > log.index(restart_line)
        assert f'WinExec: "{win.win_path(product.x_copy)}" /TRANSIENTx={transient}' in log
        assert [n for n in monitor.notifications() if n[0] != 50] == [
            (51, 1125), (40, 1), (40, 2), (41, 1), (41, 2), (42, 1), (42, 2), (43, 0)]
        assert [v for c, v in monitor.notifications() if c == 50] != [0]
        requests = [(r["method"], r["uri"].rsplit("/", 1)[1], r["agent"]) for r in win_requests(product)]
        assert ("GET", "Product.info", "HTTP_Connect_3") in requests
        assert ("GET", "Update.exe", "HTTP_Connect_3") in requests
        product.stop()
    finally:
        monitor.stop()
        stop_restarted_app(product)


def win_requests(product):
    return [r for r in product.http.nginx.requests() if f"/{product.web_path}/" in r["uri"]]


def test_a_failed_install_leaves_the_product_as_it_was_and_runs_the_program_again(win, product, boxes):
    product.release(InformFinish=1)  # RestartProcess off
    app = product.app.start("close")
    product.start("/DELAY=0", env=engine_env(win, exit=3))  # the engine reports no success
    try:
        product.wait_log("PerformAutoUpdate() - END    Result=FALSE", timeout=180)
        assert len(read_reports(win)) == 1
        app.wait_end()
        assert app.lines()[2:] == ["WM_CLOSE 15 255 FakeApp", "end close"]
        win.wait_for(lambda: "ready" in restarted_app(product), timeout=60, what="the program to run again")
        assert (product.setting("VersionOriginal"), product.setting("Stamp")) == ("1", "6")
        assert product.setting("ReAskSecondsLast") is None, "the release is offered again"
        assert not boxes.is_open(), "no finish notice"
        assert not product.lines(".. ReStartAutoUpdateExe"), "the agent goes on as it is"
        assert not (product.folder / "Update.exe").exists()
        product.stop()
    finally:
        stop_restarted_app(product)


def html_page_size(url):
    with urllib.request.urlopen(urllib.request.Request(url, method="HEAD"), timeout=30) as r:
        return int(r.headers["Content-Length"])


@pytest.mark.parametrize("case", ["another product", "html page", "damaged", "name with a folder"])
def test_a_refused_release_never_touches_the_product(win, product, boxes, http_servers, case):
    target = product.web_dir / "Update.exe"
    box = None
    if case == "another product":
        product.package(target, token="ANOTHER-PRODUCT")
        product.release(package=b"")
        box = "Bad Secret Token!"
    elif case == "html page":
        folder = f"http://127.0.0.1:{http_servers.faults.port}/html200"
        url = folder + "/Update.exe"
        product.release(package=b"", url=folder, SizeOfUpdateFile=html_page_size(url))
        box = (f"404 File Not Found...\r\n\r\nURL:  {url}.\r\n\r\n"
               "Please make sure the file is available and access is allowed to this file.")
    elif case == "damaged":
        data = bytearray(product.package(target).read_bytes())
        data[len(data) // 2] ^= 0x55
        product.release(package=bytes(data))
        box = "Bad CRC!\r\nThis indicates that your setup file might be corrupted..."
    else:
        product.release(NameOfUpdateFile="..\\Update.exe")
    app = product.app.start("close")
    product.start("/DELAY=0")
    if box:
        shown = boxes.show(wait_ms=120000)
        assert shown["caption"] == "Update problem"
        assert plain(shown["text"]).rstrip("\r\n") == "Update problem\r\n\r\n" + box
        boxes.press_caption("OK")
    product.wait_log("PerformAutoUpdate() - END    Result=FALSE")
    if case == "name with a folder":
        assert product.lines("ERROR: Refused update file name: ..\\Update.exe")
        assert not [r for r in win_requests(product) if r["uri"].endswith("/Update.exe") and r["method"] == "GET"]
    else:
        assert product.lines("ERROR: ")
    assert app.running() and app.lines()[1:] == ["ready"], "the program was not touched"
    assert read_reports(win) == []
    assert (product.setting("VersionOriginal"), product.setting("Stamp")) == ("1", "6")
    assert not (product.folder / "Update.exe").exists()
    assert not (product.folder.parent / "Update.exe").exists()
    product.stop()
    app.stop()


@pytest.mark.parametrize("interval, last, statuses", [
    (0, None, ["2", "0", "0"]),         # once per agent run
    (3600, -3600, ["1", "0", "0"]),     # due: an interval ago
    (3600, -600, ["0", "0", "0"]),      # not due
    (-1, None, ["0", "0", "0"]),        # never by time, but /TEST= forces one
])
def test_probe_timing(win, product, interval, last, statuses):
    keys = {"ProbeSecondsInterval": interval}
    if last is not None:
        keys["ProbeSecondsLast"] = now_seconds() + last
    product.settings(**keys)
    product.release(VersionNew=1)
    with DebugViewer(win) as viewer:
        product.start("/DELAY=0")
        status = lambda: [l.split("=")[1] for l in viewer.lines() if " ShotTimeStatus=" in l]
        win.wait_for(lambda: len(status()) >= 3, timeout=90, what="three checks")
        assert status()[:3] == statuses
        probes = len(product.lines("Download START: "))
        assert probes == statuses.count("1") + statuses.count("2")
        if interval < 0:
            product.run("/TEST=1")
            win.wait_for(lambda: "1" in status(), timeout=90, what="the forced check")
            product.wait_log("Download START: ", count=1)
            product.wait_log("GetOkToPerformAU = 3 - New version is not higher then old version")
    product.stop()


def test_decision_codes_with_their_reasons(win, product):
    product.settings(ProbeSecondsInterval=-1, ReAskSecondsInterval=0)
    product.release(VersionNew=1)
    product.start("/DELAY=0")
    product.wait_x()
    size = (product.web_dir / "Update.exe").stat().st_size
    cases = [
        ({}, {"DownloadURL_UPDATE": product.web_url}, "0 - Error downloading .INFO file", True),
        ({"VersionOriginal": 0}, {}, "1 - Error reading .ORIGINAL file", False),
        ({}, {"Stamp": 6}, "2 - Too early for retesting", False),
        ({"VersionOriginal": 2}, {}, "3 - New version is not higher then old version", False),
        ({}, {"ValidVersions": "3,4"}, '4 - "Valid for version" mismatch', False),
        ({}, {"SizeOfUpdateFile": size + 100}, "5 - Download file size error", False),
    ]
    for n, (settings, info, line, no_info) in enumerate(cases, 1):
        product.settings(ProbeSecondsInterval=-1, ReAskSecondsInterval=0, **settings)
        product.release(package=b"", **dict({"SizeOfUpdateFile": size}, **info))
        if no_info:
            (product.web_dir / "Product.info").unlink()
        product.run("/TEST=1")
        product.wait_log("GetOkToPerformAU = ", count=n)
        assert product.lines("GetOkToPerformAU = ")[-1] == "GetOkToPerformAU = " + line
    assert product.lines("  InfoSize=") == [f"  InfoSize={size + 100}"]
    assert product.lines("  HttpSize=") == [f"  HttpSize={size}"]
    assert product.lines("  URL=") == [f"  URL={product.web_url}/Update.exe"]
    product.stop()


def test_the_interactive_cycle_asks_and_reports(win, product, boxes):
    product.settings(ProbeSecondsInterval=-1)
    product.release(VersionNew=1)
    product.start("/DELAY=0", env=product.env(DVX="294"))  # developer mode: the report gives the reason
    product.wait_x()
    product.run("/TEST=2")
    question = boxes.show()
    assert question["caption"] == "Update"
    assert plain(question["text"]).rstrip("\r\n") == "Look for a new version of Product\r\non the web\r\nGo on?"
    boxes.press_caption("Yes")
    report = boxes.show(wait_ms=60000)
    assert plain(report["text"]).rstrip("\r\n") == ("There is no update for you at the moment.\r\n\r\n"
                                                    "(3 - New version is not higher then old version)   ")
    boxes.press_caption("OK")
    # No to the question: nothing is fetched.
    probes = len(product.lines("Download START: "))
    product.run("/TEST=2")
    boxes.show()
    boxes.press_caption("No")
    time_to_act = product.lines("Download START: ")
    assert len(time_to_act) == probes
    product.stop()


@pytest.fixture
def test_mode(win):
    key = r"HKCU\Software\Corvane\Torvix\AutoUpdate"

    def set_values(**values):
        for name, value in values.items():
            subprocess.run(["wine", "reg", "add", key, "/v", name, "/d", value, "/f"], env=win.env, check=True,
                           timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    yield set_values
    subprocess.run(["wine", "reg", "delete", key, "/f"], env=win.env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def test_test_mode_takes_the_release_from_a_folder(win, product, boxes, test_mode):
    folder = win.workdir / "Test Release"
    folder.mkdir()
    product.settings(ProbeSecondsInterval=-1)
    product.release(where=folder, RequestConfirmationBeforeDownload=1, ShutDownMethod="Don't Shut Down")
    test_mode(TestMode="1", TestModeDate=today_text(), TestModeURL=win.win_path(folder))
    # /TEST=5 starts an agent for one cycle: it ends by itself afterwards,
    # without the restart an installed update otherwise brings.
    product.run("/TEST=5")
    boxes.show(wait_ms=60000)  # the download offer
    boxes.press_caption("Yes")
    product.wait_log("PerformAutoUpdate() - END    Result=TRUE", timeout=180)
    assert "TestMode=TRUE" in product.log()
    assert f"Download START: {win.win_path(folder)}\\Update.exe" in product.log()
    assert product.setting("VersionOriginal") == "2"
    assert win_requests(product) == [], "the network is not used in test mode"
    assert len(read_reports(win)) == 1
    win.wait_for(lambda: not product.x_copy.exists(), timeout=90, what="the agent to end by itself")
    assert product.lines(".. ReStartAutoUpdateExe() - Start") and not product.lines(".. WinExec - ")


def test_yesterdays_test_mode_is_off(win, product, test_mode):
    folder = win.workdir / "Test Release"
    folder.mkdir()
    product.release(where=folder)
    yesterday = datetime.date.today() - datetime.timedelta(days=1)
    test_mode(TestMode="1", TestModeDate=f"{yesterday.day:02d}-{MONTHS[yesterday.month - 1]}-{yesterday.year}",
              TestModeURL=win.win_path(folder))
    product.start("/DELAY=0")
    product.wait_log("GetOkToPerformAU = 0 - Error downloading .INFO file")
    assert "TestMode=FALSE" in product.log()
    assert f"Download END:   {product.web_url}/Product.info" in product.log()
    product.stop()


@pytest.fixture(scope="module")
def url_record(wine):
    return register_url_recorder(wine)


def test_news_is_shown_and_its_version_recorded(win, product, boxes, url_record):
    if url_record.exists():
        url_record.unlink()
    body = "Version 2 is out.\r\nIt is faster."
    news = news_text(body).encode("cp1252")
    (product.web_dir / "news.txt").write_bytes(news)
    product.info({"General": {"AutoInform": 1},
                  "NewSetup": {"DownloadURL_UPDATE": product.web_url, "VersionNew": 2, "Stamp": 7},
                  "AutoInform": {"NameOfInformFile": "news.txt", "SizeOfInformFile": len(news),
                                 "DownloadURL_INFORM": "https://example.invalid/product/news"}})
    product.start("/DELAY=0")
    window = boxes.show(cls="VelRichEditBox", wait_ms=60000)
    assert window["text"].replace("\r\n", "\n").rstrip("\n") == body.replace("\r\n", "\n")
    assert captions(window) == ["Download"]
    boxes.press(0, cls="VelRichEditBox")
    assert recorded_urls(url_record, wait=True) == ["https://example.invalid/product/news"]
    product.wait_log("PerformAutoInform() - END TRUE")
    assert product.setting("VersionOriginal") == "2"
    assert product.setting("Stamp") == "7"
    assert (product.folder / "news.txt").exists()
    product.stop()


def test_control_from_the_command_line(win, product):
    product.settings(ProbeSecondsInterval=-1)
    product.release(VersionNew=1)
    # /STOP= when no agent runs starts none.
    product.run("/STOP=0")
    assert not product.x_copy.exists()
    assert not product.lines("WinExec: ")

    # /TEST=5 when none runs: the copy is started, checks once and ends.
    product.run("/TEST=5")
    x_path = win.win_path(product.x_copy)
    assert product.lines("PostProcessMessage(wm_AgentMsg) to: ") == [
        f"PostProcessMessage(wm_AgentMsg) to: {x_path} - AU_PerformUpdateCycle (5)"]
    product.wait_log("GetOkToPerformAU = 3 - ")
    win.wait_for(lambda: not product.x_copy.exists(), timeout=90, what="the copy to end by itself")

    # A running agent: /WM_MSG= registers a monitor, /TEST=0 checks once and
    # the agent goes on, /STOP=0 ends it.
    product.start("/DELAY=600")
    product.wait_x()
    monitor = Monitor(win).start()
    try:
        product.run(monitor.switch())
        monitor.wait(51)
        assert monitor.notifications()[:2][1] == (51, 1125)
        assert monitor.notifications()[0][0] == 50
        product.run("/TEST=0")
        monitor.wait(40, 2)
        product.wait_log("GetOkToPerformAU = ", count=2)
        assert product.x_running()
        assert product.command(8) == -1, "commands answer through wm_AgentMsg"
        product.run("/STOP=0")
        monitor.wait(43)
        win.wait_for(lambda: not product.x_copy.exists(), timeout=90, what="the agent to end")
        assert monitor.notifications()[-1] == (43, 0)
    finally:
        monitor.stop()
