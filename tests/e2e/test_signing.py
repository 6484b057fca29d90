"""Setups and updates that prove where they come from, under Wine: a web
launcher that carries its setup file's SHA-256 runs that file only; an agent
built with a key takes only info files signed with it and only the package
they name; packages, web launchers and update packages signed with
osslsigncode stay valid and still run. Keys and the code-signing
certificate are made at test time."""
import shutil

import pytest

from agentlib import Product
from debuglib import DebugViewer
from setuplib import ENGINE, engine_env, exit_code_of, make_payload, make_setup, read_reports, start_launcher, temp_left
from signlib import CodeSigning, make_key, recorded_size, sign_raw, signature_fields, without_signature
from uilib import Boxes, plain

TOKEN = "Product-7.1-build-42"
DAMAGED = 1620
REFUSED = "0 - Error downloading .INFO file"


@pytest.fixture(scope="module")
def code_signing(tmp_path_factory):
    return CodeSigning(tmp_path_factory.mktemp("codesign"))


def _serve(http_servers, win, data, folder="web"):
    where = http_servers.docroot / "signed" / win.workdir.name / folder
    where.mkdir(parents=True, exist_ok=True)
    (where / "Setup.exe").write_bytes(data)
    return http_servers.nginx.url(f"signed/{win.workdir.name}/{folder}")


def _agent_flag(viewer, exe):
    """The agent flag the process that ran exe wrote to the debug channel."""
    path = viewer.win.win_path(exe)
    lines = viewer.lines()
    starts = [l for l in lines if " ==== STUB START ====> " in l and path in l]
    assert starts, lines
    pid = starts[-1].split(" ", 1)[0]
    return [l.split("=")[-1] for l in lines if l.startswith(f"{pid} ==== ThisIs_AutoUpdateProg=")]


def test_a_signed_web_launcher_runs_only_the_setup_file_it_was_built_for(win, stubpack, http_servers, code_signing):
    # The vendor builds the setup package, signs it, builds the web launcher
    # from the signed file (so it carries that file's SHA-256) and signs it.
    setup = make_setup(win, stubpack, "--version", "3", "--setup-token", TOKEN, "--agent-exe", "ProductAgent.exe",
                       "--write-agent-copy", folder=win.workdir / "build")
    code_signing.sign(setup)
    url = _serve(http_servers, win, setup.read_bytes())
    launcher = win.workdir / "WebSetup.exe"
    r = stubpack.run("--stub", stubpack.stub, "--web-launcher", setup, "--setup-url", url, "--out", launcher)
    assert r.returncode == 0, r.stderr
    code_signing.sign(launcher)
    for signed in (setup, launcher):
        v = code_signing.verify(signed)
        assert v.returncode == 0 and b"Signature verification: ok" in v.stdout, v.stdout + v.stderr

    # The signed package runs as it is.
    r = win.run(setup, "/hide", env=engine_env(win, exit=5), timeout=90)
    assert r.returncode == 5 and len(read_reports(win)) == 1

    # The signed launcher downloads it, proves it and runs it; its agent copy
    # is the launcher as built, naming no signature, and runs as the agent.
    copied = win.workdir / "copied"
    r = win.run(launcher, "/hide", env=engine_env(win, exit=6, FAKE_ENGINE_COPY_TO=win.win_path(copied)), timeout=90)
    assert r.returncode == 6
    assert len(read_reports(win)) == 2
    agent = (copied / "ProductAgent.exe").read_bytes()
    signed_launcher = launcher.read_bytes()
    built = without_signature(signed_launcher)
    assert agent == built[:-5] + b"\x01" + built[-4:]
    assert signature_fields(signed_launcher)[1] >= recorded_size(signed_launcher)
    assert signature_fields(agent)[1:] == (0, 0)
    assert code_signing.verify(copied / "ProductAgent.exe").returncode != 0, "a copy carries no signature"
    with DebugViewer(win) as viewer:
        r = win.run(copied / "ProductAgent.exe", "/STOP=0", timeout=90)  # a plain agent, no agent running
        assert r.returncode == 0
        assert _agent_flag(viewer, copied / "ProductAgent.exe") == ["TRUE"]
    assert len(read_reports(win)) == 2, "the copy ran as the agent, not as a web launcher"
    assert temp_left(win) == []

    # A setup file with one byte changed, outside everything the token and
    # the package checksum cover (one of the 64 letters at 0x90): refused.
    tampered = bytearray(setup.read_bytes())
    tampered[0x90] = ord("A") + (tampered[0x90] - ord("A") + 1) % 26
    r = stubpack.run("--stub", stubpack.stub, "--web-launcher", setup, "--setup-url",
                     _serve(http_servers, win, bytes(tampered), "tampered"), "--out", win.workdir / "Tampered.exe")
    assert r.returncode == 0, r.stderr
    proc = start_launcher(win, win.workdir / "Tampered.exe", "/hide", env=engine_env(win))
    boxes = Boxes(win)
    box = boxes.show()
    assert box["caption"] == "Error"
    assert "Bad SHA-256!" in box["text"] and "is not the setup file this launcher was built for" in box["text"]
    boxes.enter()
    assert exit_code_of(proc) == DAMAGED
    assert len(read_reports(win)) == 2, "an engine ran"
    assert temp_left(win) == []


class SignedProduct(Product):
    """A product whose agent (and every update package) carries the public key."""

    def __init__(self, win, stubpack, http, key):
        self.key = key
        super().__init__(win, stubpack, http)

    def agent_options(self, update_url=None):
        return super().agent_options(update_url) + ["--info-key", f"{self.key}.pub"]

    def sign_info(self, update=None):
        """stubpack --sign-info, naming update (by default the package on the server)."""
        args = ["--sign-info", self.served_info, "--key", self.key, "--update-file",
                update or self.web_dir / "Update.exe"]
        r = self.stubpack.run(*args)
        assert r.returncode == 0, r.stderr

    @property
    def served_info(self):
        return self.web_dir / "Product.info"

    @property
    def served_signature(self):
        return self.web_dir / "Product.info.sig"


def test_an_agent_with_a_key_takes_only_what_its_key_signed(win, stubpack, http_servers, code_signing):
    keys = win.workdir / "keys"
    keys.mkdir()
    key = make_key(stubpack, keys / "Product.key")
    other = make_key(stubpack, keys / "Other.key")
    product = SignedProduct(win, stubpack, http_servers, key)
    boxes = Boxes(win)
    try:
        product.settings(ProbeSecondsInterval=-1)
        # The last good info file: signed, nothing new on offer.
        product.release(VersionNew=1)
        product.sign_info()
        app = product.app.start("close")
        product.start("/DELAY=600")
        product.wait_x()
        product.run("/TEST=1")
        product.wait_log("GetOkToPerformAU = ")
        assert product.lines("GetOkToPerformAU = ")[-1] == "GetOkToPerformAU = 3 - New version is not higher then old version"
        assert product.lines("Signature OK: ") == [f"Signature OK: {product.web_url}/Product.info.sig"]
        good = (product.folder / "Product.info").read_bytes()
        assert good == product.served_info.read_bytes()
        info, sig = product.served_info.read_bytes(), product.served_signature.read_bytes()

        # Info files that do not prove themselves: each counts as not fetched,
        # says why in the log, and the last good one stays.
        forged = info.replace(b"VersionNew=1", b"VersionNew=9")
        assert forged != info
        cases = [
            (forged, sig, "its signature does not match (made with another key, or the file was changed)"),
            (info, sign_raw(other, info), "its signature does not match (made with another key, or the file was changed)"),
            (info, None, f"no signature file {product.web_url}/Product.info.sig ("),
            (info, sig[:63], "its signature file holds 63 bytes, not 64"),
            (info, sig + b"\n", "its signature file holds 65 bytes, not 64"),
        ]
        for n, (served, signature, why) in enumerate(cases, 2):
            product.served_info.write_bytes(served)
            if signature is None:
                product.served_signature.unlink()
            else:
                product.served_signature.write_bytes(signature)
            product.run("/TEST=1")
            product.wait_log("GetOkToPerformAU = ", count=n)
            assert product.lines("GetOkToPerformAU = ")[-1] == "GetOkToPerformAU = " + REFUSED, why
            assert product.lines("ERROR: ")[-1].startswith("ERROR: Refused Product.info: " + why)
            assert (product.folder / "Product.info").read_bytes() == good, why

        # A signed release whose hash key is no digest, and one whose package
        # was swapped for another build of the product (same token, a sound
        # checksum, the same size): each refused with its box and log line.
        (win.workdir / "genuine").mkdir()
        genuine = product.package(win.workdir / "genuine" / "Update.exe")
        options = product.agent_options()
        options[options.index("--seed") + 1] = "12"
        swapped = stubpack.build(product.web_dir / "Update.exe", product.payload("release"), ENGINE, *options)
        assert swapped.read_bytes() != genuine.read_bytes()
        assert abs(swapped.stat().st_size - genuine.stat().st_size) < 100, "the size check passes it"
        product.release(package=b"", VersionNew=2, SHA256OfUpdateFile="12345")
        product.served_signature.write_bytes(sign_raw(key, product.served_info.read_bytes()))  # what the builder will not sign
        refusals = [
            "Update.exe: the signed info file names no valid SHA-256 of it (SHA256OfUpdateFile is not 64 hex digits).",
            "Update.exe is not the file the signed info file names: its SHA-256 differs.",
        ]
        for n, text in enumerate(refusals, 1):
            if n == 2:
                product.release(package=b"", VersionNew=2)
                product.sign_info(genuine)
            product.run("/TEST=1")
            box = boxes.show(wait_ms=120000)
            assert box["caption"] == "Update problem"
            assert plain(box["text"]).rstrip("\r\n") == "Update problem\r\n\r\n" + text
            boxes.press_caption("OK")
            product.wait_log("PerformAutoUpdate() - END    Result=FALSE", count=n)
            assert product.lines("ERROR: ")[-1].startswith("ERROR: " + text)
        gets = [r["uri"] for r in http_servers.nginx.requests()
                if r["method"] == "GET" and r["uri"] == f"/{product.web_path}/Update.exe"]
        assert len(gets) == 1, "nothing fetched for a hash key that is no digest"
        assert app.running() and app.lines()[1:] == ["ready"], "the program was not touched"
        assert read_reports(win) == []
        assert (product.setting("VersionOriginal"), product.setting("Stamp")) == ("1", "6")
        assert not (product.folder / "Update.exe").exists()
        product.stop()
        app.stop()

        # The genuine release, its package signed with osslsigncode after the
        # build and its info file signed with the key: installed.
        product.settings(ProbeSecondsInterval=-1)
        shutil.copy(genuine, product.web_dir / "Update.exe")
        code_signing.sign(product.web_dir / "Update.exe")
        assert code_signing.verify(product.web_dir / "Update.exe").returncode == 0
        product.release(package=b"", VersionNew=2)
        product.sign_info()
        product.run("/TEST=5")  # one cycle; the agent ends by itself
        product.wait_log("PerformAutoUpdate() - END    Result=TRUE", timeout=180)
        assert product.setting("VersionOriginal") == "2"
        assert len(read_reports(win)) == 1
        win.wait_for(lambda: not product.x_copy.exists(), timeout=90, what="the agent to end by itself")
    finally:
        product.end_agent()


def test_the_windows_builder_signs_with_the_systems_cryptography(win, stubpack):
    """stubpack.exe makes its key and signs under Wine with CNG; the host
    build checks the result."""
    tool = win.bin / "tools" / "stubpack" / "stubpack.exe"
    folder = win.workdir / "release"
    folder.mkdir()
    (folder / "Product.info").write_bytes(b"[NewSetup]\r\nVersionNew=2\r\n")
    r = win.run(tool, "--make-key", "Product.key", cwd=folder, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    make_setup(win, stubpack, "--update-token", "T", "--info-key", folder / "Product.key.pub", name="Update.exe",
               folder=folder)
    r = win.run(tool, "--sign-info", "Product.info", "--key", "Product.key", "--update-file", "Update.exe",
                cwd=folder, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    r = stubpack.run("--verify-info", folder / "Product.info", "--info-key", folder / "Product.key.pub")
    assert r.returncode == 0, r.stderr
    assert b"SHA256OfUpdateFile=" in (folder / "Product.info").read_bytes()
