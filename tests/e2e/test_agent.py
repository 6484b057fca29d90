"""The update agent under Wine: an installed product (the stand-in FakeApp)
with its plain agent, releases on nginx and on a fault server, a monitor
that registers through /WM_MSG= and the UI driver answering the boxes."""
import subprocess
import urllib.request

import pytest

from agentlib import TOKEN, Monitor, Product, news_text, now_seconds, today_text
from debuglib import DebugViewer
from processlib import register_url_recorder
from setuplib import read_reports
from uilib import Boxes, captions, plain

UPDATE_LINES = ["PerformAutoUpdate() - START", "PerformAutoUpdate() - END    Result="]


@pytest.fixture
def product(win, stubpack, http_servers):
    p = Product(win, stubpack, http_servers)
    yield p
    if p.x_copy.exists():  # an agent left running ends before the next test
        try:
            p.stop()
        except AssertionError:
            pass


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
