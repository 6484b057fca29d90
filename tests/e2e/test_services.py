"""Services under Wine: the debug channel and its viewer, the agent log,
DeleteTree next to links, and a program that deletes itself and its folder."""
import os
import re
import shutil

import pytest

from debuglib import DebugViewer


def probe(win, *args, exe=None, env=None):
    r = win.run(exe or win.helper("ServiceProbe"), *args, env=env, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def test_channel_pieces_are_128_bytes_with_the_line_end_in_the_last(win):
    with DebugViewer(win) as viewer:
        probe(win, "channel", "300", "10", "128", "126", "0")
        pieces = viewer.pieces()
    digits = "0123456789" * 30
    assert pieces == [digits[:128].encode(), digits[128:256].encode(), digits[256:300].encode() + b"\r\n",
                      digits[:10].encode() + b"\r\n",
                      digits[:128].encode(), b"\r\n",
                      digits[:126].encode() + b"\r\n",
                      b"\r\n"]


def test_channel_text_arrives_as_written_and_nothing_without_a_viewer(win):
    text = 'pid 12 ==== STUB START ====> "C:\\a b\\Setup.exe" /hide<'
    assert probe(win, "channel", "300") == ""  # no viewer: dropped, no trouble
    with DebugViewer(win) as viewer:
        probe(win, "channeltext", text)
        assert viewer.text() == text + "\r\n"


@pytest.mark.parametrize("dvx, on", [("294", True), (None, False), ("2940", False), (" 294", False), ("", False)])
def test_developer_mode_is_dvx_exactly_294_read_once(win, dvx, on):
    env = {"DVX": dvx} if dvx is not None else None
    assert probe(win, "devmode", env=env).strip() == f"IsDeveloperMode={'TRUE' if on else 'FALSE'}"


LINE = re.compile(r"^(\d\d)/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d) ([ \d]{4}\d)(.{3})(.*)$")


@pytest.mark.parametrize("name,log", [("Agent.exe", "X_Agent.log"), ("X_Agent.exe", "X_Agent.log"),
                                      ("Up.date.exe", "X_Up.date.log")])
def test_log_lines_have_the_exact_format_in_the_shared_file(win, name, log):
    exe = win.workdir / name
    shutil.copy(win.helper("ServiceProbe"), exe)
    marker = " X " if name.startswith("X_") else "   "
    out = probe(win, "log", marker, "", "=== START === x", exe=exe)
    assert out.strip() == win.win_path(win.workdir / log)
    raw = (win.workdir / log).read_bytes()
    assert raw.endswith(b"\r\n") and raw.count(b"\r\n") == 2 and b"\n" not in raw.replace(b"\r\n", b"")
    lines = raw.decode().split("\r\n")[:-1]
    matches = [LINE.match(line) for line in lines]
    assert all(matches), lines
    assert [m.group(8) for m in matches] == [marker, marker]
    assert [m.group(9) for m in matches] == ["", "=== START === x"]
    assert matches[0].group(7).strip().isdigit()


def make_tree_with_links(win):
    outside = win.workdir / "outside"
    (outside / "sub").mkdir(parents=True)
    (outside / "keep.txt").write_text("user data")
    (outside / "sub" / "deep.txt").write_text("more user data")
    (win.workdir / "empty target").mkdir()
    tree = win.workdir / "tree"
    (tree / "a" / "b").mkdir(parents=True)
    (tree / "a" / "b" / "f.txt").write_text("x")
    (tree / "top.txt").write_text("x")
    # Unix links to folders show under Wine as folders with the reparse-point
    # attribute; links to files show as plain files, and both open as their targets.
    os.symlink(outside, tree / "a" / "dirlink")
    os.symlink(outside / "sub", tree / "sublink")
    os.symlink(win.workdir / "empty target", tree / "emptylink")
    os.symlink(outside / "keep.txt", tree / "filelink.txt")
    os.symlink(outside / "sub" / "deep.txt", tree / "a" / "b" / "deeplink.txt")
    return tree, outside


def assert_targets_untouched(win, outside):
    assert (outside / "keep.txt").read_text() == "user data"
    assert (outside / "sub" / "deep.txt").read_text() == "more user data"
    assert (win.workdir / "empty target").is_dir()


def remaining(tree):
    """What is left of the tree, links not followed."""
    if not os.path.lexists(tree):
        return []
    return sorted(str(p.relative_to(tree)) for p in tree.rglob("*"))


def test_delete_tree_never_follows_a_link_out_of_the_folder(win):
    tree, outside = make_tree_with_links(win)
    result = probe(win, "deltree", win.win_path(tree), "clear").strip()
    assert_targets_untouched(win, outside)
    # Everything but the links is gone; a link stays only where the system
    # cannot delete it without resolving it (Wine), and then the result is FALSE.
    left = remaining(tree)
    folders = {"a", "a/b"}
    assert set(left) <= folders | {"a/dirlink", "sublink", "emptylink", "filelink.txt", "a/b/deeplink.txt"}, left
    assert all(os.path.islink(tree / p) for p in left if p not in folders), left
    assert result == ("DeleteTree=TRUE" if not os.path.lexists(tree) else "DeleteTree=FALSE")


def test_delete_tree_of_a_link_itself_leaves_the_target(win):
    _, outside = make_tree_with_links(win)
    for link, target in ((win.workdir / "link_to_outside", outside),
                         (win.workdir / "link_to_empty", win.workdir / "empty target"),
                         (win.workdir / "link_to_file", outside / "keep.txt")):
        os.symlink(target, link)
        # win_path resolves links: name the link through its folder.
        result = probe(win, "deltree", win.win_path(link.parent) + "\\" + link.name).strip()
        assert_targets_untouched(win, outside)
        assert result == ("DeleteTree=TRUE" if not os.path.lexists(link) else "DeleteTree=FALSE")


def test_delete_tree_of_a_missing_folder_is_false(win):
    assert probe(win, "deltree", win.win_path(win.workdir / "none")).strip() == "DeleteTree=FALSE"


def test_delete_tree_keeps_the_running_program_and_its_folder(win):
    busy = win.workdir / "busy"
    (busy / "sub").mkdir(parents=True)
    (busy / "sub" / "data.txt").write_text("x")
    (busy / "other.txt").write_text("x")
    exe = busy / "Runner.exe"
    shutil.copy(win.helper("ServiceProbe"), exe)
    assert probe(win, "deltree", win.win_path(busy), "clear", exe=exe).strip() == "DeleteTree=FALSE"
    assert remaining(busy) == ["Runner.exe"]


@pytest.mark.parametrize("remove_folder", [True, False])
def test_a_finished_program_deletes_itself_through_the_batch(win, remove_folder):
    app = win.workdir / "app dir"
    app.mkdir()
    exe = app / "Self Deleter.exe"
    shutil.copy(win.helper("ServiceProbe"), exe)
    temp = win.workdir / "my temp"
    temp.mkdir()
    out = probe(win, "selfdelete", "1" if remove_folder else "0", win.win_path(temp), exe=exe)
    batch = temp / "_DEL_ME_.BAT"
    # The batch shares the probe's console, so its echo may follow.
    assert out.splitlines()[0] == "batch=" + win.win_path(batch)
    win.wait_for(lambda: not exe.exists(), timeout=60, what="the program to be deleted")
    win.wait_for(lambda: not batch.exists(), timeout=60, what="the batch to delete itself")
    assert app.exists() != remove_folder
