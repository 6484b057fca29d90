"""The debug viewer under Wine: start DebugViewer.exe, read the pieces it got.

DebugViewer.exe owns a ".VelDebug." window and writes every text it receives
to FILE exactly as received, and each piece's length to FILE.len, so the
pieces can be split again here.
"""
import os
import signal


class DebugViewer:
    def __init__(self, win, name="viewer.txt"):
        self.win = win
        self.file = win.workdir / name
        self.proc = None

    def start(self):
        ready = self.file.with_name(self.file.name + ".ready")
        self.proc = self.win.start(self.win.helper("DebugViewer"), self.win.win_path(self.file))
        self.win.wait_for(ready.exists, timeout=60, what="the debug viewer window")
        return self

    def pieces(self):
        """Every piece received so far, in order, as bytes."""
        if not self.file.exists():
            return []
        # The viewer writes a piece, then its length line: lengths read
        # first (whole lines only) name only pieces already in the text,
        # while it may go on receiving.
        lengths = self.file.with_name(self.file.name + ".len").read_text().split("\n")[:-1]
        data = self.file.read_bytes()
        out, at = [], 0
        for n in (int(line.split()[0]) for line in lengths):
            out.append(data[at:at + n])
            at += n
        assert at <= len(data), "text and lengths disagree"
        return out

    def text(self):
        return b"".join(self.pieces()).decode("latin-1")

    def lines(self):
        """The received text cut at CR LF (the last, unfinished line dropped)."""
        return self.text().split("\r\n")[:-1]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
