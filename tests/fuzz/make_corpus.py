#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into tests/fuzz/corpus/<target>.

unpack_fuzz seeds use the wrapped form (first byte odd): Version, Flags,
BlocksOffset shift, then the text blocks and records. inflate: a byte that
picks the decoder's bound and piece size, then a zlib stream. inethttp:
flags, status, the Content-Length text, three piece sizes, body. The other
targets' forms are described at the top of each target.
"""
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).parent / "corpus" / "unpack"
INET_OUT = Path(__file__).parent / "corpus" / "inethttp"
INFO_OUT = Path(__file__).parent / "corpus" / "infofile"
TOKEN_OUT = Path(__file__).parent / "corpus" / "splittoken"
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


def answer(body, status=200, length=None, flags=0, pieces=(255, 3, 1)):
    text = str(len(body) if length is None else length).encode() if length != "" else b""
    return bytes([flags, status >> 8, status & 0xFF, len(text)]) + text + bytes(pieces) + body


INET_SEEDS = {
    "file": answer(bytes(range(256)) * 8),
    "memory": answer(b"[Update]\r\nVersion=2\r\n", flags=1),
    "short": answer(b"x" * 100, length=300),
    "nolength": answer(b"x" * 100, length=""),
    "zero": answer(b"", length=0),
    "notfound": answer(b"<html><head><title>404 Not Found</title></head></html>", status=404),
    "page": answer(b"<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>sign in</BODY></HTML>"),
    "readfails": answer(b"y" * 5000, flags=2),
    "abort": answer(b"z" * 5000, flags=32, pieces=(9, 0, 0)),
    "hugelength": answer(b"abc", length="99999999999999999999"),
}


def package_file(version=2, flags=0, language=b"", config=b"|http:|.info|Agent.exe||0|", web=b"|u|Setup.exe|0||5|",
                 records=(), magic=0x4A3B2C1D):
    """A whole launcher file: image, text blocks, records, trailer with the recorded size."""
    image = bytearray(b"i" * 512)
    image[0:2], image[0x100:0x102], image[0xF8:0x100] = b"MZ", b"PE", bytes(8)
    body = bytes(image) + framed(language) + framed(config) + (framed(web) if version >= 3 else b"")
    body += b"".join(records)
    trailer = struct.pack("<BBxxIIII8s9IBBBBBBI", 1, version, 512, len(records), magic, 1234, bytes(8),
                          *([1000] * 9), 0, flags, 0, 0, 0, 0, 74)
    data = bytearray(body + trailer)
    data[0xFC:0x100] = struct.pack("<I", len(data))
    return bytes(data)


LANGUAGE = (b"\x02" + b"\x01English\x01s0=Setup\x01s7=Bad CRC!\x01Charset=0\x01FontSize=9\x01FontName=Tahoma\x01"
            + b"\x02" + b"\x01Hebrew\x01Charset=177\x01" + b"\x02")
DATE = b"".join(struct.pack(">q", v) for v in (2024, 3, 5, 14, 3, 9))

OTHER_SEEDS = {
    "package": {
        "plain": package_file(language=LANGUAGE, records=[record(b"Engine.exe*", b"MZ")]),
        "version3": package_file(version=3, flags=8, config=b"|http://x/|Prod.info|Agent.exe|qbqcrdsevkux|1|"),
        # A web launcher with a clean setup token, and 20,000 bytes appended
        # after its recorded size (a signature).
        "weblauncher": package_file(version=3, web=b"|http://x/y|v2/Setup.exe|0|tswuwuuxffvjghjkjsjtddwkdhxfgd|5242880|")
        + b"s" * 20000,
        "wrongmagic": package_file(magic=0x12345678),
        "short": b"MZ" + bytes(300),
    },
    "inifile": {
        "plain": b"A\0k\0v\0A\0j\0[A]\r\nj=1\r\nk = old \r\n[B]\r\nk=2\r\n",
        "utf8": b"A\0k\0v\0B\0k\0\xef\xbb\xbf[A]\nj=\xc3\xa9\n[B]\nk=2",
        "new section": b"New\0key\0\"x\0A\0k\0[A]\r\nk=1",
    },
    "markup": {
        "header": b"<<b>ERROR</b><P><P>C:\\Temp\\a.txt<P><P>Unable to save Extracted File!<P>  Data Size: <T>7 Bytes<P>",
        "runs": b"a<b>b</B>c</B><B>x",
        "nested": b"<B>a<B>b</B>c</B>\\\\n\\\\t<<B>B>/B>",
    },
    "commandline": {
        "switches": b"C:\\P\\Setup.exe\0/SleepX=\0/hide\0\"C:\\P\\Setup.exe\" /SleepX=5 /hide "
                    b"/OriginExe=\"C:\\a b\\x.exe\" /SpanCdLvl=2",
        "dash": b"Setup.exe\0-Name\0-x\0Setup.exe -Name=a b -x",
    },
    "macros": {
        "folders": b"C:\\App\0C:\\Common\0\0val\0" + DATE + b"\x07"
                   + b"<InstallDir>x <Date=4> <Windows Directory>\\..\\y|<Application Folder>|<UserName>",
        "dates": b"\0\0\0\0" + DATE + b"\x01" + b"<Date=#><Date=0><Date=7>",
    },
    "settings": {
        "plain": b"[OriginalSetup]\r\nProbeSecondsInterval=5\r\nVersionOriginal=3\r\n\0"
                 b"[NewSetup]\r\nValidVersions=1,3\r\nBackgroundUpdate=1\r\n\0" + struct.pack(">q", 86400) + b"|1|0|255|",
        "empty": b"\0\0" + bytes(8),
    },
}

ORIGINAL = (b"[OriginalSetup]\r\nVersionOriginal=1\r\nStamp=6\r\nReAskSecondsInterval=0\r\n"
            b"[AutoUpdate]\r\ns11=New PROG_NAME\r\n[MsgBox]\r\nBtnText=|&OK|&Cancel|&Yes|&No|\r\n")
RELEASE = (b"[NewSetup]\r\nDownloadURL_UPDATE=http://updates.example\r\nNameOfUpdateFile=Update.exe\r\n"
           b"SizeOfUpdateFile=-1\r\nVersionNew=2\r\nStamp=7\r\nValidVersions=1,2\r\n"
           b"RequestConfirmationBeforeDownload=1\r\nRunningProcess=<InstallDir>\\App.exe\r\n")


def info_seed(flags, info, original=ORIGINAL):
    return bytes([flags]) + original + b"\0" + info


INFO_SEEDS = {
    "release": info_seed(0, RELEASE),
    "interactive": info_seed(1, RELEASE),
    "testmode": info_seed(2, RELEASE),
    "declined": info_seed(4, RELEASE),
    "news": info_seed(0, b"[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=http://updates.example\r\n"
                         b"VersionNew=2\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\nSizeOfInformFile=0\r\n"),
    "names": info_seed(0, RELEASE.replace(b"Update.exe", b"..\\ProdAgent.exe")),
    "errorpage": info_seed(0, b"<html><head><title>404 Not Found</title></head></html>"),
    "noinstalled": info_seed(0, RELEASE, b""),
}

# signedinfo: flags (1 signed for real, 2 a release of the genuine package
# first, 4 another build served, 8 no signature file), the info file, NUL,
# the signature file.
SIGNED_SEEDS = {
    "signed release": bytes([1 | 2]) + b"[AutoUpdate]\r\n\0",
    "swapped package": bytes([1 | 2 | 4]) + b"\0",
    "no signature": bytes([2 | 8]) + b"\0",
    "truncated": bytes([2]) + b"\0" + bytes(63),
    "news": bytes([1]) + b"[General]\r\nAutoInform=1\r\n[NewSetup]\r\nDownloadURL_UPDATE=http://updates.example\r\n"
                         b"VersionNew=2\r\n[AutoInform]\r\nNameOfInformFile=news.txt\r\nSHA256OfInformFile=" + b"0" * 64
    + b"\r\n\0",
    "bad hash": bytes([1]) + RELEASE + b"SHA256OfUpdateFile=" + b"g" * 64 + b"\r\n\0",
}

TOKEN_SEEDS = {
    "plain": b"x|T|a|b|Hello|World",
    "short": b"a|b",
    "scrambled": b"Scrambled=01" + bytes([40]) + bytes(range(1, 60)),
    "empty": b"",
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
    for folder, seeds in ((OUT, SEEDS), (INFLATE_OUT, INFLATE_SEEDS), (INET_OUT, INET_SEEDS), (INFO_OUT, INFO_SEEDS),
                          (TOKEN_OUT, TOKEN_SEEDS), (OUT.parent / "signedinfo", SIGNED_SEEDS)):
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name.replace(" ", "-")).write_bytes(data)
    for target, seeds in OTHER_SEEDS.items():
        folder = OUT.parent / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name.replace(" ", "-")).write_bytes(data)


if __name__ == "__main__":
    main()
