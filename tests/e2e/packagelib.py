"""Hand-made packages for the extraction tests: the launcher image, the two
text blocks, the given records and a trailer with recorded size and checksum,
without the builder (so that damaged and hostile records can be made)."""
import struct
import zlib

TRAILER = 74
MAGIC = 0x4A3B2C1D
MULTI_VOLUME = 2


def framed(data, stored=False, length=None):
    if length is None:
        length = -len(data) if stored else len(data)
    return struct.pack("<i", length) + data


def content(name, body, date=0x5A216000):
    return b"|" + name + b"|" + str(date).encode() + b"|\0" + body


def record(name, body, stored=False):
    c = content(name, body)
    return framed(c, True) if stored else framed(zlib.compress(c, 1))


def checksum(data, trailer=TRAILER):
    """The package checksum of a file held in memory."""
    r = len(data)
    if r > 52428800:
        return 1234
    start = 0
    if data[0:2] == b"MZ" and data[256:258] == b"PE":
        low = struct.unpack_from("<I", data, 0xFC)[0]
        if low > 0:
            r, start = low, 512
    r -= trailer + (512 if start else 0)
    total = 0
    at = start
    while True:
        block = data[at:at + 4096]
        for i in range(0, len(block) - 3, 4):
            r -= 4
            if r > 4:
                total += struct.unpack_from("<I", block, i)[0]
        if r > 4:
            total += 1234
        at += len(block)
        if len(block) != 4096:
            break
    return total & 0xFFFFFFFF


def package(records, image, flags=0, blocks=True, files_count=None, stored_checksum=None):
    d = bytearray(image)
    d[0xF8:0x100] = bytes(8)
    offset = len(d)
    if blocks:
        d += framed(b"") + framed(b"|http:|.info|Agent.exe||0|")
    for r in records:
        d += r
    count = len(records) if files_count is None else files_count
    trailer_at = len(d)
    d += struct.pack("<BBHIIII8s9IBBBBBBI", 1, 2, 0, offset, count, MAGIC, 0, bytes(8), *([0] * 9),
                     0, flags, 0, 0, 0, 0, TRAILER)
    struct.pack_into("<II", d, 0xF8, 0, len(d))
    value = checksum(bytes(d)) if stored_checksum is None else stored_checksum
    struct.pack_into("<I", d, trailer_at + 16, value)
    return bytes(d)


def parse_probe(stdout):
    """The Key=Value lines of ExtractProbe and stubunpack; repeated keys collect in lists."""
    out = {}
    for line in stdout.splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if key in ("Error", "Log"):
            out.setdefault(key, []).append(value)
        else:
            out[key] = value
    return out
