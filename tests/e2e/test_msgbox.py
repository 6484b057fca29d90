"""The message box under Wine, answered by the UI driver: every front-end
routine, keys, the greyed close, the timeout, the owner, the fallback, and
screenshots of a localised box left-to-right and right-to-left."""
import pytest

from uilib import Boxes, captions, finish, plain, read_languages, show_box, LANGUAGES

SPANISH = read_languages()["Spanish"]
KEYS = ["Charset", "FontSize", "FontName", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s10",
        "s11", "s12", "BtnText", "Attention", "Confirm", "Error"]


@pytest.fixture
def boxes(win):
    return Boxes(win)


def test_sample_language_file_has_every_key_in_every_language():
    entries = read_languages(LANGUAGES)
    assert list(entries) == ["English", "Portuguese(Brazil)", "Spanish"]
    for name, texts in entries.items():
        assert sorted(texts) == sorted(KEYS), name
        assert texts["BtnText"].startswith("|") and texts["BtnText"].count("|") == 8, name
    # The English entry holds the built-in defaults.
    assert entries["English"]["s8"] == "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue"


@pytest.mark.parametrize("routine, caption, buttons, header, icon, press, result, code", [
    ("error", "Error", ["&OK"], "ERROR", "hand", "0", "none", 0),
    ("attention", "Attention", ["&OK"], "ATTENTION", "exclamation", "0", "none", 0),
    ("yesno", "Confirm", ["&Yes", "&No"], "CONFIRM", "question", "0", "true", 1),
    ("yesno", "Confirm", ["&Yes", "&No"], "CONFIRM", "question", "1", "false", 0),
    ("okcancel", "Confirm", ["&OK", "&Cancel"], "CONFIRM", "question", "0", "true", 1),
    ("okcancel", "Confirm", ["&OK", "&Cancel"], "CONFIRM", "question", "1", "false", 0),
])
def test_short_routines_fill_defaults_show_the_header_and_return_the_pressed_button(
        win, boxes, routine, caption, buttons, header, icon, press, result, code):
    proc = show_box(win, routine, text="Disk <b>full</b>", extra=["--report-icon"])
    box = boxes.show()
    assert box["class"] == "VelMsgBox"
    assert box["caption"] == caption
    assert box["text"] == f"{header}\r\n\r\nDisk full\r\n"
    assert captions(box) == buttons
    assert box["buttons"][0]["focused"] and box["buttons"][0]["default"]
    assert box["topmost"]
    boxes.press(press)
    values, rc = finish(proc)
    assert values == {"icon": icon, "result": result} and rc == code


@pytest.mark.parametrize("flags, buttons, icon", [
    (0x40, ["&OK"], "asterisk"),
    (0x5 | 0x10, ["&Retry", "&Cancel"], "hand"),
    (0x2 | 0x50, ["&Abort", "&Retry", "&Ignore"], "application"),  # not a system icon: the program's own
])
def test_show_message_box_takes_buttons_and_icon_from_the_flags(win, boxes, flags, buttons, icon):
    # ShowMessageBox fills no defaults: the caption list is given.
    proc = show_box(win, "message", mode=1, text="Flags", caption="Flags", flags=flags,
                    buttons="|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|", extra=["--report-icon"])
    box = boxes.show()
    assert captions(box) == buttons and box["text"] == "Flags"
    boxes.press(len(buttons) - 1)
    values, rc = finish(proc)
    assert values["icon"] == icon and rc == int(values["result"]) != 0


def test_localised_caption_buttons_and_plain_mode(win, boxes):
    proc = show_box(win, "attention", mode=1, text=SPANISH["s12"], caption=SPANISH["Attention"],
                    buttons=SPANISH["BtnText"])
    box = boxes.show()
    assert box["caption"] == "Atención"
    assert box["text"] == plain(SPANISH["s12"])  # mode 1: no header
    assert captions(box) == ["&Aceptar"]
    boxes.key("A")
    assert finish(proc) == ({"result": "none"}, 0)


@pytest.mark.parametrize("actions, want", [
    (["key", "N"], 7),               # the letter after '&'
    (["alt", "c"], 2),               # Alt + the caption's second character
    (["enter"], 2),                  # the default button: index 2 of Yes/No/Cancel
    (["left", "left", "enter"], 6),  # Cancel -> No -> Yes
    (["tab", "enter"], 6),           # Cancel wraps to Yes
    # Escape, F4 and the keypad's decimal point (the codes of 's' and 'n'), the
    # text area's commands: none of them closes the box.
    (["escape", "key", "0x73", "key", "0x6E", "command", "0x100", "command", "0", "sleep", "300", "press", "1"], 7),
    (["close"], 0),
])
def test_keys_and_the_close_command(win, boxes, actions, want):
    proc = show_box(win, "message", mode=1, text="Keys", caption="Keys", buttons=SPANISH["BtnText"],
                    flags=0x3 | 0x20 | 0x200)
    box = boxes.show()
    assert captions(box) == ["&Sí", "&No", "&Cancelar"]
    assert [b["focused"] for b in box["buttons"]] == [False, False, True]
    boxes.drive(*actions)
    values, rc = finish(proc)
    assert int(values["result"]) == want and rc == want


def test_greyed_close_does_nothing_in_mode_2(win, boxes):
    proc = show_box(win, "okcancel", mode=2, text="Insert the disk")
    boxes.show()
    boxes.drive("close", "sleep", 300)
    assert boxes.is_open()  # still there
    boxes.press_caption("Cancel")
    assert finish(proc) == ({"result": "false"}, 0)


@pytest.mark.parametrize("extra", [[], ["--no-richedit"]], ids=["own box", "system box fallback"])
def test_timeout_answers_with_the_first_button(win, extra):
    proc = show_box(win, "yesno", text="Continue?", timeout=1000, extra=extra)
    assert finish(proc) == ({"result": "true"}, 1)


def test_a_window_handle_as_mode_owns_the_box_and_is_disabled_while_it_is_open(win, boxes):
    proc = show_box(win, "message", mode="owner", text="Owned", caption="Owned", flags=0x1)
    box = boxes.show()
    assert box["owner"] != 0 and not box["owner_enabled"]
    assert box["text"] == "Owned"
    boxes.press(1)
    values, rc = finish(proc)
    assert values == {"owner-disabled": "1", "result": "2", "owner-enabled": "1"}


@pytest.mark.parametrize("charset, rtl", [(177, True), (178, True), (0, False)])
def test_hebrew_and_arabic_charsets_switch_to_right_to_left(win, boxes, charset, rtl):
    proc = show_box(win, "yesno", mode=1, text="Right to left", charset=charset)
    box = boxes.show()
    assert box["right"] is rtl and box["rtl"] is rtl
    assert captions(box) == ["&Yes", "&No"]  # buttons keep their order
    boxes.press(1)
    assert finish(proc)[0]["result"] == "false"


def test_without_rich_edit_the_system_box_shows_the_plain_text(win, boxes):
    proc = show_box(win, "yesno", mode=1, text="<b>Plain</b><P>text", caption="Fallback", extra=["--no-richedit"])
    box = boxes.show()
    assert box["class"] == "#32770" and box["caption"] == "Fallback"
    assert box["text"] == "Plain\r\ntext"
    boxes.press_caption("No")
    assert finish(proc) == ({"result": "false"}, 0)


def test_a_quit_request_ends_the_box_and_reaches_the_outer_loop(win):
    proc = show_box(win, "message", text="Quit", flags=0x4, extra=["--post-quit", "300"])
    values, rc = finish(proc)
    assert values == {"result": "0", "quit": "reposted 7"} and rc == 0


def test_a_second_box_while_one_is_open_is_refused(win, boxes):
    proc = show_box(win, "message", text="First", flags=0x0, extra=["--second", "300"])
    boxes.show()
    boxes.drive("sleep", 500, "press", 0)
    values, rc = finish(proc)
    assert values == {"second": "0", "result": "1"} and rc == 1


def _space_question(s):
    text = s["s4"] + s["s5"] + s["s6"]
    return text.replace("<SPACE_REQ>", "1.234,5").replace("<SPACE_AVAIL>", "987,0")


@pytest.mark.parametrize("name, charset", [("msgbox-spanish", 0), ("msgbox-spanish-rtl", 177)])
def test_screenshot_of_a_localised_box(win, boxes, name, charset):
    """For a person to look at: bold header, tab-aligned lines, three localised buttons, the question icon."""
    text = "<b>" + SPANISH["s3"].replace("<DRIVE>", "C:\\").replace("<P>", "</b><P>") + _space_question(SPANISH)
    proc = show_box(win, "message", mode=0, text=text, caption=SPANISH["Confirm"], buttons=SPANISH["BtnText"],
                    charset=charset, flags=0x3 | 0x20, font=("Tahoma", 8, charset))
    box = boxes.show()
    assert captions(box) == ["&Sí", "&No", "&Cancelar"]
    # Only the three English titles are upper-cased in the header.
    assert box["text"].startswith("Confirmar\r\n\r\n¡Espacio libre limitado")
    assert "\t  1.234,5 MB" in box["text"]
    assert box["rtl"] is (charset == 177)
    path = win.screenshot(name)
    assert path.stat().st_size > 0
    boxes.press(2)
    assert finish(proc)[0]["result"] == "2"


@pytest.fixture
def sample_package(win, stubpack):
    files = win.workdir / "files"
    files.mkdir()
    (files / "Setup_Engine.exe").write_bytes(win.helper("FakeEngine").read_bytes())
    return stubpack.build(win.workdir / "Setup.exe", files, "Setup_Engine.exe", "--language", LANGUAGES)


@pytest.mark.parametrize("locale, system, entry", [
    (None, "ENGLISH", "English"),
    ("0x0C0A", "SPANISH", "Spanish"),
    ("0x0416", "PORTUGUESE", "English"),  # PORTUGUESE is not Portuguese(Brazil)
    ("0x0411", "JAPANESE", "English"),
])
def test_a_built_package_speaks_the_system_language(win, sample_package, locale, system, entry):
    args = ["lang"] + (["--thread-locale", locale] if locale else []) + [win.win_path(sample_package)]
    keys = ["s1", "BtnText", "Confirm", "s9"]
    r = win.run(win.helper("BoxShow"), *args, *keys)
    values = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
    assert r.returncode == 0
    assert values["system"] == system and values["entry"] == entry
    want = read_languages()[entry]
    for key in keys[:-1]:
        assert bytes.fromhex(values[key]).decode("cp1252") == want[key], key
    assert values["s9"] == "-"  # there is no key s9: the caller's default
    assert (values["charset"], values["fontsize"], values["fontname"]) == ("0", "8", "Tahoma")
