"""Signing for the end-to-end tests, with everything made at test time:

    signer = CodeSigning(folder)       # a code-signing certificate made with openssl
    signer.sign(path)                  # Authenticode, in place, with Debian's osslsigncode
    signer.verify(path).returncode     # osslsigncode verify against that certificate

    key = make_key(stubpack, folder / "Product.key")   # stubpack --make-key
    signature = sign_raw(key, data)    # r||s of data, made with the openssl command
                                       # (a signer independent of the builder)

and the byte forms the launcher reads: the recorded size, the header fields
that name an Authenticode signature.
"""
import hashlib
import struct
import subprocess
from pathlib import Path


def _run(*cmd, **kw):
    return subprocess.run([str(c) for c in cmd], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, **kw)


class CodeSigning:
    """A self-signed code-signing certificate and its key (RSA 2048)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.cert = self.folder / "codesign.pem"
        self.key = self.folder / "codesign.key"
        r = _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", self.cert,
                 "-days", "2", "-subj", "/CN=Stub Test Code Signing", "-addext", "extendedKeyUsage=codeSigning")
        assert r.returncode == 0, r.stderr

    def sign(self, path):
        """Signs path in place, as a vendor does after the build."""
        path = Path(path)
        out = path.with_name(path.name + ".signed")
        r = _run("osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-n", "Stub test", "-h", "sha256",
                 "-in", path, "-out", out)
        assert r.returncode == 0, r.stdout.decode() + r.stderr.decode()
        out.replace(path)
        return path

    def verify(self, path):
        return _run("osslsigncode", "verify", "-CAfile", self.cert, "-in", path)


def recorded_size(data):
    high, low = struct.unpack_from("<II", data, 0xF8)
    return high << 32 | low


def signature_fields(data):
    """(CheckSum, certificate-table offset, size) of a PE32+ image whose header is at 0x100."""
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x20B
    checksum = struct.unpack_from("<I", data, optional + 64)[0]
    offset, size = struct.unpack_from("<II", data, optional + 112 + 32)
    return checksum, offset, size


def without_signature(data):
    """A signed file cut at its recorded size, the certificate-table entry
    that named the signature cleared."""
    optional = struct.unpack_from("<I", data, 0x3C)[0] + 24
    out = bytearray(data[:recorded_size(data)])
    out[optional + 144:optional + 152] = bytes(8)
    return bytes(out)


def make_key(stubpack, path):
    r = stubpack.run("--make-key", path)
    assert r.returncode == 0, r.stderr
    return Path(path)


def key_parts(path):
    values = {}
    for line in Path(path).read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            k, v = line.split("=", 1)
            values[k.strip()] = v.strip()
    return values


def _der_length(n):
    return bytes([n]) if n < 128 else bytes([0x81, n])


def sign_raw(key_file, data):
    """The 64-byte signature file of data (r||s over its SHA-256), made by the
    openssl command from the key file's raw parts."""
    parts = key_parts(key_file)
    d, q = bytes.fromhex(parts["private"]), bytes.fromhex(parts["public"])
    # SEC 1 ECPrivateKey of a P-256 key: version 1, d, the curve, the point.
    body = (b"\x02\x01\x01" + b"\x04\x20" + d + b"\xa0\x0a\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07"
            + b"\xa1\x44\x03\x42\x00\x04" + q)
    der_key = b"\x30" + _der_length(len(body)) + body
    folder = Path(key_file).parent
    (folder / "raw.der").write_bytes(der_key)
    (folder / "raw.digest").write_bytes(hashlib.sha256(data).digest())
    r = _run("openssl", "pkeyutl", "-sign", "-inkey", folder / "raw.der", "-keyform", "DER",
             "-in", folder / "raw.digest", "-out", folder / "raw.sig")
    assert r.returncode == 0, r.stderr
    sig = (folder / "raw.sig").read_bytes()
    # ECDSA-Sig-Value: SEQUENCE { INTEGER r, INTEGER s }
    at = 2 if sig[1] < 128 else 3
    out = b""
    for _ in range(2):
        assert sig[at] == 0x02
        n = sig[at + 1]
        out += sig[at + 2:at + 2 + n].lstrip(b"\0").rjust(32, b"\0")
        at += 2 + n
    return out
