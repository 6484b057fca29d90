#!/usr/bin/env python3
"""Writes the benchmark's mixed payload into a folder: compressible text,
incompressible random bytes, long runs of zeros and many small files, about
TOTAL_MB megabytes in all (deterministic for a given size).

usage: make_payload.py FOLDER TOTAL_MB
"""
import random
import sys
from pathlib import Path

WORDS = ("setup engine package volume record launcher update agent folder drive cluster checksum "
         "trailer message window progress token product version install remove file data").split()


def text_chunk(rnd, n):
    out = bytearray()
    line = 0
    while len(out) < n:
        line += 1
        out += f"{line:08d} ".encode() + " ".join(rnd.choice(WORDS) for _ in range(12)).encode() + b"\r\n"
    return bytes(out[:n])


def main():
    folder, total_mb = Path(sys.argv[1]), int(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    rnd = random.Random(1)
    mb = 1 << 20
    quarter = total_mb * mb // 4
    (folder / "Engine.exe").write_bytes(b"MZ" + rnd.randbytes(200000))
    text = text_chunk(rnd, 4 * mb)
    with open(folder / "text.log", "wb") as f:
        for i in range(quarter // len(text)):
            f.write(text[i % 7:] + text[:i % 7])
    with open(folder / "random.bin", "wb") as f:
        for _ in range(quarter // mb):
            f.write(rnd.randbytes(mb))
    with open(folder / "zeros.img", "wb") as f:
        zero = bytes(mb)
        for i in range(quarter // mb):
            f.write(zero if i % 8 else rnd.randbytes(mb // 16) + bytes(mb - mb // 16))
    small, n = 0, 0
    while small < quarter:
        size = rnd.randrange(1000, 60000)
        kind = n % 3
        data = rnd.randbytes(size) if kind == 0 else text[size:2 * size] if kind == 1 else bytes(size)
        (folder / f"small{n:05d}.dat").write_bytes(data)
        small += size
        n += 1


if __name__ == "__main__":
    main()
