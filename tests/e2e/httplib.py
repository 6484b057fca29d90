"""Real HTTP servers on 127.0.0.1 for the tests and benchmarks.

Everything here listens on 127.0.0.1 only, on ports chosen free at start,
keeps its files under a folder the caller names (inside the build folder)
and is stopped by the pid it started; nothing is installed or trusted
system-wide. Python standard library only, plus Debian's nginx and openssl.

    certs = make_certificates(folder)          # test CA, "localhost" server cert, an untrusted one
    server = Nginx(folder, docroot, certs)     # http, https (trusted CA) and https (untrusted)
    server.start()
    server.url("/file.bin"), server.https_url(...), server.untrusted_url(...)
    server.requests()                          # the access log: method, uri, status, bytes, agent
    server.stop()

    faults = FaultServer()                     # our own server, for what nginx will not do
    faults.start()
    faults.url("short", "file.bin", size=1000) # see FaultServer.MODES
    faults.requests                            # (method, path, user agent) of every request
    faults.stop()

`content(size, seed)` gives the bytes both servers send for a seed, so a
test can compare what arrived; `sparse_file` makes a large file that takes
no disk space.
"""
import http.server
import os
import random
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import threading
import time
from email.utils import formatdate
from pathlib import Path
from urllib.parse import quote, unquote, urlsplit

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


_BLOCK = 1 << 20


def _blocks(size, seed):
    for i, at in enumerate(range(0, size, _BLOCK)):
        yield random.Random(seed * 1000003 + i).randbytes(min(_BLOCK, size - at))


def content(size, seed=0):
    """The deterministic bytes of a test file (made in 1 MiB blocks)."""
    return b"".join(_blocks(size, seed))


def write_content(path, size, seed=0):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        for block in _blocks(size, seed):
            f.write(block)
    return path


def sparse_file(path, size, markers):
    """A file of size bytes, holes everywhere but at markers {offset: bytes}."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)
        for offset, data in markers.items():
            f.seek(offset)
            f.write(data)
    return path


def wait_for_port(port, proc=None, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc is not None and proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


# --- certificates -----------------------------------------------------------------


class Certificates:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.ca_pem = self.folder / "ca.pem"
        self.ca_der = self.folder / "ca.der"
        self.server_pem = self.folder / "localhost.pem"
        self.server_key = self.folder / "localhost.key"
        self.untrusted_pem = self.folder / "untrusted.pem"
        self.untrusted_key = self.folder / "untrusted.key"


def _openssl(*args, cwd):
    subprocess.run(["openssl", *map(str, args)], cwd=cwd, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """A test CA, a server certificate for "localhost" (and 127.0.0.1)
    signed by it, and a self-signed "localhost" certificate nobody trusts."""
    c = Certificates(folder)
    c.folder.mkdir(parents=True, exist_ok=True)
    d = c.folder
    ext = d / "server.ext"
    ext.write_text("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", c.ca_pem,
             "-days", "30", "-subj", "/CN=Stub Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
    _openssl("x509", "-in", c.ca_pem, "-outform", "DER", "-out", c.ca_der, cwd=d)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", c.server_key, "-out", "localhost.csr",
             "-subj", "/CN=localhost", cwd=d)
    _openssl("x509", "-req", "-in", "localhost.csr", "-CA", c.ca_pem, "-CAkey", "ca.key", "-CAcreateserial",
             "-out", c.server_pem, "-days", "30", "-extfile", ext, cwd=d)
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c.untrusted_key, "-out",
             c.untrusted_pem, "-days", "30", "-subj", "/CN=localhost",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", cwd=d)
    return c


# --- nginx ----------------------------------------------------------------------------


class Nginx:
    """Debian's nginx with a configuration of its own: http on one port (where
    /slow/NAME sends NAME at 64 KB/s) and, with certificates, https with the
    trusted certificate on a second and with the untrusted one on a third. The access log names each request's
    method, uri, status, body bytes and user agent."""

    LOG_FORMAT = '$request_method "$request_uri" $status $body_bytes_sent "$http_user_agent" $server_port'

    def __init__(self, folder, docroot, certs=None):
        self.folder = Path(folder)
        self.docroot = Path(docroot)
        self.certs = certs
        self.proc = None
        self.port = self.tls_port = self.untrusted_port = None

    @property
    def access_log(self):
        return self.folder / "access.log"

    def _config(self):
        f = self.folder
        user = "user root;" if os.geteuid() == 0 else ""  # workers read the build folder as its owner does
        temp = "\n".join(f"  {kind}_temp_path {f / 'temp' / kind};"
                         for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        # /slow/NAME: the file NAME at 64 KB/s, for downloads that run long.
        servers = [f"  server {{ listen 127.0.0.1:{self.port}; server_name localhost; root {self.docroot}; "
                   f"location /slow/ {{ alias {self.docroot}/; limit_rate 65536; }} }}"]
        if self.certs:
            for port, pem, key in ((self.tls_port, self.certs.server_pem, self.certs.server_key),
                                   (self.untrusted_port, self.certs.untrusted_pem, self.certs.untrusted_key)):
                servers.append(f"  server {{ listen 127.0.0.1:{port} ssl; server_name localhost; "
                               f"root {self.docroot}; ssl_certificate {pem}; ssl_certificate_key {key}; }}")
        return f"""{user}
worker_processes 1;
daemon off;
pid {f / 'nginx.pid'};
error_log {f / 'error.log'} warn;
events {{ worker_connections 256; }}
http {{
  default_type application/octet-stream;
  types {{ text/html html; text/plain txt; }}
  log_format stub '{self.LOG_FORMAT}';
  access_log {self.access_log} stub;
{temp}
  sendfile on;
  keepalive_timeout 30;
{chr(10).join(servers)}
}}
"""

    def start(self, attempts=5):
        for d in ("temp",):
            (self.folder / d).mkdir(parents=True, exist_ok=True)
        self.docroot.mkdir(parents=True, exist_ok=True)
        for _ in range(attempts):
            # Another program may take a port between the probe and nginx's
            # bind: then try again with fresh ones.
            self.port, self.tls_port, self.untrusted_port = free_port(), free_port(), free_port()
            conf = self.folder / "nginx.conf"
            conf.write_text(self._config())
            self.access_log.write_text("")
            self.proc = subprocess.Popen([NGINX, "-p", str(self.folder), "-c", str(conf),
                                          "-e", str(self.folder / "error.log")],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
            ports = [self.port] + ([self.tls_port, self.untrusted_port] if self.certs else [])
            if all(wait_for_port(p, self.proc) for p in ports):
                return self
            self.stop()
        raise RuntimeError("nginx did not start: " + (self.folder / "error.log").read_text()[-2000:])

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGQUIT)  # graceful: the master ends its workers
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGTERM)
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
        self.proc = None

    def url(self, path, host="127.0.0.1"):
        return f"http://{host}:{self.port}/{path.lstrip('/')}"

    def https_url(self, path):
        return f"https://localhost:{self.tls_port}/{path.lstrip('/')}"

    def untrusted_url(self, path):
        return f"https://localhost:{self.untrusted_port}/{path.lstrip('/')}"

    def requests(self):
        """The access log so far: dicts of method, uri, status, bytes, agent, port."""
        out = []
        for line in self.access_log.read_text(errors="replace").splitlines():
            try:
                method, rest = line.split(" ", 1)
                uri, rest = rest[1:].split('" ', 1)
                status, sent, rest = rest.split(" ", 2)
                agent, port = rest[1:].rsplit('" ', 1)
            except ValueError:
                continue
            out.append({"method": method, "uri": uri, "status": int(status), "bytes": int(sent),
                        "agent": agent, "port": int(port)})
        return out


# --- the fault-injecting server ----------------------------------------------------------


class _FaultHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StubFaults/1"

    def log_message(self, *args):  # quiet
        pass

    def do_HEAD(self):
        self._serve(head=True)

    def do_GET(self):
        self._serve(head=False)

    def _serve(self, head):
        self.server.owner.requests.append((self.command, self.path, self.headers.get("User-Agent", "")))
        segments = urlsplit(self.path).path.strip("/").split("/")
        mode = segments[0] if segments else ""
        q = dict(unquote(s).split("=", 1) for s in segments[1:-1] if "=" in s)
        size = int(q.get("size", "1000"))
        body = content(size, int(q.get("seed", "0")))
        lm = q.get("lm")
        handler = getattr(self, "mode_" + mode, None)
        if handler is None:
            return self._send(404, b"<html><head><title>404 Not Found</title></head></html>", head, "text/html")
        handler(body, size, q, head, lm)

    def _headers(self, status, length=None, ctype="application/octet-stream", lm=None, close=False):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if length is not None:
            self.send_header("Content-Length", str(length))
        if lm:
            self.send_header("Last-Modified", lm)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def _send(self, status, body, head, ctype="application/octet-stream", lm=None):
        self._headers(status, len(body), ctype, lm)
        if not head:
            self.wfile.write(body)

    # -- the modes (see FaultServer.MODES) --
    def mode_ok(self, body, size, q, head, lm):
        self._send(200, body, head, lm=lm)

    def mode_short(self, body, size, q, head, lm):
        self._headers(200, size, lm=lm, close=True)
        if not head:
            self.wfile.write(body[:size // 2])
            self.wfile.flush()

    def mode_reset(self, body, size, q, head, lm):
        self._headers(200, size, lm=lm, close=True)
        if not head:
            self.wfile.write(body[:size // 2])
            self.wfile.flush()
            time.sleep(0.2)
            # SO_LINGER with a zero time: the close sends a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()

    def mode_nolength(self, body, size, q, head, lm):
        self._headers(200, None, lm=lm, close=True)
        if not head:
            self.wfile.write(body)

    def mode_zero(self, body, size, q, head, lm):
        self._send(200, b"", head, lm=lm)

    def mode_html404(self, body, size, q, head, lm):
        page = (b"<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n"
                b"<center><h1>404 Not Found</h1></center>\r\n</body>\r\n</html>\r\n")
        self._send(404, page, head, "text/html")

    def mode_html200(self, body, size, q, head, lm):
        page = (b"<html><head><title>Welcome</title></head><body><p>This network asks you to sign in "
                b"before you go on.</p></body></html>\r\n")
        self._send(200, page, head, "text/html")

    def mode_status(self, body, size, q, head, lm):
        self._send(int(q.get("code", "500")), b"the server failed\r\n", head, "text/plain")

    def mode_trickle(self, body, size, q, head, lm):
        """piece bytes every `every` ms until the body is out, the client
        has gone or `limit` seconds have passed."""
        piece, every, limit = int(q.get("piece", "512")), int(q.get("every", "50")), float(q.get("limit", "300"))
        self._headers(200, size, lm=lm, close=True)
        if head:
            return
        end = time.monotonic() + limit
        try:
            for at in range(0, size, piece):
                if time.monotonic() > end or self.server.owner.stopping.is_set():
                    break
                self.wfile.write(body[at:at + piece])
                self.wfile.flush()
                time.sleep(every / 1000)
        except OSError:
            pass  # the client went away


class FaultServer:
    """Our own HTTP/1.1 server for the faults nginx will not make. A url is
    /MODE/size=N/seed=S/[lm=HTTP-date/]...NAME (`url` makes it), with the
    mode's own parameters as further NAME=VALUE elements:

      ok        200 with Content-Length and the body (lm: a Last-Modified header)
      short     Content-Length size, half the body, then the connection closes
      reset     Content-Length size, half the body, then a connection reset
      nolength  200 with the body and no Content-Length (closed to end it)
      zero      200 with Content-Length: 0
      html404   404 with an HTML error page
      html200   200 with an HTML page in place of the file
      status    the status given as code= (default 500) with a short text
      trickle   Content-Length size, piece= bytes every every= ms (limit= s at most)

    HEAD gets the same headers without a body. Every request is recorded in
    `requests` as (method, path, user agent)."""

    MODES = ("ok", "short", "reset", "nolength", "zero", "html404", "html200", "status", "trickle")

    def __init__(self):
        self.requests = []
        self.stopping = threading.Event()
        self.httpd = None
        self.thread = None

    def start(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _FaultHandler)
        self.httpd.daemon_threads = True
        self.httpd.owner = self
        self.thread = threading.Thread(target=self.httpd.serve_forever, name="FaultServer", daemon=True)
        self.thread.start()
        return self

    @property
    def port(self):
        return self.httpd.server_address[1]

    def url(self, mode, name="file.bin", **params):
        # The parameters are path elements, so the url still ends in the file name.
        path = "".join(f"{k}={quote(str(v), safe='')}/" for k, v in params.items())
        return f"http://127.0.0.1:{self.port}/{mode}/{path}{name}"

    def stop(self):
        self.stopping.set()
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
        if self.thread:
            self.thread.join(timeout=10)


def http_date(when):
    """An HTTP date (RFC 1123) for a Unix time."""
    return formatdate(when, usegmt=True)


def dos_stamp(when):
    """The packed DOS date-time of a Unix time taken as UTC, as the download
    forms it from a Last-Modified header."""
    t = time.gmtime(when)
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16 |
            t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)


def temp_name(target, length, stamp):
    """The name of a download's temporary file: target + "." + (length +
    stamp) as a 32-bit sum."""
    return f"{target}.{(length + stamp) & 0xFFFFFFFF}"
