#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets: unpack_fuzz's into
tests/fuzz/corpus/unpack, inflate_fuzz's into tests/fuzz/corpus/inflate.

unpack seeds use the wrapped form (first byte odd): Version, Flags,
BlocksOffset shift, then the text blocks and records. inflate seeds are a
byte that picks the decoder's bound and piece size, then a zlib stream.
"""
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).parent / "corpus" / "unpack"
INFLATE_OUT = Path(__file__).parent / "corpus" / "inflate"


def framed(data, stored=False):
    return struct.pack("<i", -len(data) if stored else len(data)) + data


def record(name, body, stored=False, date=0x5A216000):
    content = b"|" + name + b"|" + str(date).encode() + b"|\0" + body
    return framed(content, True) if stored else framed(zlib.compress(content, 1))


def wrapped(version, flags, records, agent=False, shift=0):
    blocks = framed(b"") + framed(b"|http:|.info|Agent.exe||0|")
    if version >= 3:
        blocks += framed(b"|u|Setup.exe|0||5|")
    return bytes([1 | (2 if agent else 0), version, flags, shift & 0xFF, 0]) [:4] + blocks + b"".join(records)


SEEDS = {
    "plain": wrapped(2, 0, [record(b"Engine.exe*", b"MZ"), record(b"a.txt", b"hello " * 20)], agent=True),
    "stored": wrapped(2, 0, [record(b"s.bin", bytes(range(64)), stored=True), record(b"a.txt", b"")]),
    "version3": wrapped(3, 8, [record(b"Engine.exe* /silent", b"x" * 300)]),
    "traversal": wrapped(2, 0, [record(b"..\\evil.txt", b"e"), record(b"../e", b"e"), record(b"C:e", b"e")]),
    "bomb": wrapped(2, 0, [framed(zlib.compress(b"|z.bin|0|\0" + bytes(1 << 20), 9))]),
    "truncated": wrapped(2, 0, [framed(zlib.compress(b"|t.txt|0|\0" + b"abc" * 500)[:40])]),
    "badlength": wrapped(2, 0, [record(b"a.txt", b"a"), struct.pack("<i", -2**31), record(b"b.txt", b"b")]),
    "multivolume": wrapped(2, 2, [record(b"a.txt", b"a")]),
    "noname": wrapped(2, 0, [framed(zlib.compress(b"|nozero|0|"))]),
}


def zstream(data, level=1, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
    return c.compress(data) + c.flush()


TEXT = b"setup engine package volume record launcher " * 40
INFLATE_SEEDS = {
    # bound 4096, pieces of 256: fits, and needs several pieces
    "text": bytes([2]) + zstream(TEXT),
    "stored": bytes([2]) + zstream(bytes(range(256)) * 4, 0),
    "fixed": bytes([2 | 4]) + zstream(TEXT, 9, zlib.Z_FIXED),
    "rle": bytes([2 | 8]) + zstream(b"ab" * 3000, 6, zlib.Z_RLE),
    # bound 256: the output does not fit, zlib takes over
    "overbound": bytes([1]) + zstream(TEXT, 9),
    # bound 0: zlib only
    "zlibonly": bytes([0]) + zstream(TEXT),
    "empty": bytes([3]) + zstream(b""),
    "bomb": bytes([3 | 12]) + zstream(bytes(1 << 20), 9),
    "truncated": bytes([2]) + zstream(TEXT)[:60],
    "badcheck": bytes([2]) + zstream(TEXT)[:-1] + b"\0",
    "trailing": bytes([2]) + zstream(TEXT) + b"after the end",
    "dictionary": bytes([2]) + b"\x78\xbb\x00\x00\x00\x01" + b"\x03" * 10,
}


def main():
    for out, seeds in ((OUT, SEEDS), (INFLATE_OUT, INFLATE_SEEDS)):
        out.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
