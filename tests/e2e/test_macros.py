"""Macros, special folders and settings files on a real (Wine) system.

MacroProbe.exe prints what the launcher's routines answer; the tests compare
that with what Wine itself reports: its environment and its Shell Folders
registry keys."""
import datetime
import re
import shutil

import pytest

SHELL_FOLDERS = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"


def _registry(win, key):
    values = {}
    for line in win.run("reg", "query", key).stdout.splitlines():
        m = re.match(r"^\s{4}(.+?)\s{4}REG_\w+(?:\s{4}(.*))?$", line.rstrip("\r"))
        if m:
            values[m.group(1)] = m.group(2) or ""
    return values


def _environment(win):
    env = {}
    for line in win.run_cmd("set").splitlines():
        name, sep, value = line.rstrip("\r").partition("=")
        if sep:
            env[name.upper()] = value
    return env


def _probe(win, *args):
    exe = win.workdir / "MacroProbe.exe"
    if not exe.exists():
        shutil.copy(win.helper("MacroProbe"), exe)
    r = win.run(exe, *args)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout.splitlines()


def _parent(path):
    return path[:path.rfind("\\")]


def _wine_reports(wine):
    """What Wine says about its folders and names. The shell fills its
    Shell Folders keys when it is first asked, so ask it first."""
    _probe(wine, "folders")
    env = _environment(wine)
    user = _registry(wine, "HKCU\\" + SHELL_FOLDERS)
    common = _registry(wine, "HKLM\\" + SHELL_FOLDERS)
    nt = _registry(wine, r"HKLM\Software\Microsoft\Windows NT\CurrentVersion")
    return env, user, common, nt


def test_every_macro_expands_to_the_folder_wine_reports(win):
    env, user, common, nt = _wine_reports(win)
    before = datetime.date.today()
    lines = _probe(win, "macros", r"C:\Programs\App", r"C:\Shared", r"D:\Aux", r"/OriginExe=E:\Origin\Setup.exe")
    after = datetime.date.today()
    got = {name + ">": value for name, value in (line.split(">=", 1) for line in lines)}

    windir = env["WINDIR"]
    system = windir + "\\system32"
    system16 = windir + "\\system" if (win.drive_c / "windows" / "system").is_dir() else system
    here = win.win_path(win.workdir)
    expected = {
        "<LoggedUserName>": env["USERNAME"],
        "<UserName>": nt.get("RegisteredOwner", env["USERNAME"]).strip(),
        "<CompanyName>": nt.get("RegisteredOrganization", "").strip(),
        "<ComputerName>": env["COMPUTERNAME"],
        "<CurrentDomainName>": env["USERDOMAIN"],
        "<LastExecutableExitCode>": "0", "<ReqFreeDiskSpaceMB>": "0",
        "<Application Folder>": r"C:\Programs\App", "<Common Folder>": r"C:\Shared", "<Auxiliary Folder>": r"D:\Aux",
        "<InstallDir>": r"C:\Programs\App", "<InstallCommonDir>": r"C:\Shared", "<InstallAuxDir>": r"D:\Aux",
        "<Windows Directory>": windir, "<WinDir>": windir,
        "<System Directory>": system, "<WinSysDir>": system, "<WinSys32Dir>": system,
        "<System16 Directory>": system16, "<WinSys16Dir>": system16,
        "<InstallDrive>": "C:\\", "<WinDrive>": windir[:3], "<WinSysDrive>": system[:3], "<OriginDrive>": "E:\\",
        "<InstallDisk>": "C:", "<WinDisk>": windir[:2], "<WinSysDisk>": system[:2], "<OriginDisk>": "E:",
        "<StartMenuDir>": user["Start Menu"],
        "<ProgramFilesDir>": env["PROGRAMFILES"],
        "<CommonFilesDir>": env["COMMONPROGRAMFILES"],
        "<FontDir>": user["Fonts"],
        "<SrcDir>": here, "<ServiceDir>": here, "<OriginDir>": r"E:\Origin",
        "<TempDir>": env["TEMP"],
        "<UserDir>": env["USERPROFILE"],
        "<UserAppDataDir>": env["APPDATA"],
        "<UserLocalAppDataDir>": env["LOCALAPPDATA"],
        "<MyDocumentsDir>": user["Personal"],
        "<UserStartMenuDir>": user["Start Menu"],
        "<UserStartProgramMenuDir>": user["Programs"],
        "<UserDesktopDir>": user["Desktop"],
        "<DocumentsAndSettingsDir>": _parent(env["USERPROFILE"]),
        "<AllUsersDir>": _parent(common["Common AppData"]),
        "<AllUsersAppDataDir>": common["Common AppData"],
        "<AllUsersDocumentsDir>": common["Common Documents"],
        "<AllUsersStartMenuDir>": common["Common Start Menu"],
        "<AllUsersStartProgramMenuDir>": common["Common Programs"],
        "<AllUsersDesktopDir>": common["Common Desktop"],
    }
    for empty in ("<EnteredUserName>", "<EnteredCompanyName>", "<EnteredStartProgramMenu>", "<VendorCompanyName>",
                  "<ProjectName>", "<ProgramDescriptiveName>", "<ProgramVersion>", "<SelectedLanguage>",
                  "<UnInstallExePath>", "<RunTimeDir_1>", "<RunTimeDir_8>", "<AbsoluteDir>"):
        expected[empty] = ""
    wrong = {m: (got.get(m), v) for m, v in expected.items() if got.get(m) != v}
    assert not wrong, wrong

    # The shell's folders are there (asked with the create flag where the table says so).
    for macro in ("<UserDir>", "<UserAppDataDir>", "<UserLocalAppDataDir>", "<MyDocumentsDir>", "<UserDesktopDir>",
                  "<UserStartMenuDir>", "<UserStartProgramMenuDir>", "<AllUsersAppDataDir>",
                  "<AllUsersDocumentsDir>", "<AllUsersStartMenuDir>", "<AllUsersDesktopDir>", "<FontDir>"):
        assert win.unix_path(got[macro]).is_dir(), (macro, got[macro])

    days = {d: d for d in (before, after)}
    assert got["<Date=6>"] in {d.strftime("%Y-%m-%d") for d in days}
    assert got["<Date=4>"] in {d.strftime("%d-%m-%Y") for d in days}
    assert got["<Date=3>"] in {d.strftime("%y-%m-%d") for d in days}
    assert got["<Date=0>"] in {str((d - datetime.date(2000, 1, 1)).days) for d in days}
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", got["<Date=7>"])
    assert re.fullmatch(r"\d\d/[A-Z][a-z]+/\d{4}", got["<Date=#>"])


def test_shell_folders_under_a_name_outside_the_code_page_are_reached(win):
    # "Łukasz" is no name of code page 1252: the folders come back under
    # their short names, never with "?" in them.
    profile = win.workdir / "Łukasz"
    folders = {"Personal": profile / "Documents", "Desktop": profile / "Desktop", "Start Menu": profile / "Menu"}
    for folder in folders.values():
        folder.mkdir(parents=True)
    keys = {"User Shell Folders": "REG_EXPAND_SZ", "Shell Folders": "REG_SZ"}
    saved = {}
    try:
        for key, kind in keys.items():
            path = "HKCU\\" + SHELL_FOLDERS.replace("Shell Folders", key)
            saved[path] = win.workdir / f"{key}.reg"
            win.run("reg", "export", path, win.win_path(saved[path]), "/y")
            for name, folder in folders.items():
                win.run("reg", "add", path, "/v", name, "/t", kind, "/d", win.win_path(folder), "/f")
        got = {name + ">": value for name, value in
               (line.split(">=", 1) for line in _probe(win, "macros", r"C:\Programs\App"))}
    finally:
        for path, exported in saved.items():
            assert win.run("reg", "import", win.win_path(exported)).returncode == 0, f"{path} not restored"
    here = win.win_path(win.workdir) + "\\"
    # <StartMenuDir> is read from the registry, the others asked of the shell.
    for macro in ("<MyDocumentsDir>", "<UserDesktopDir>", "<UserStartMenuDir>", "<StartMenuDir>", "<UserDir>"):
        path = got[macro]
        assert path.startswith(here) and "?" not in path and "Ł" not in path, (macro, path)
        # (no blank in these paths: Wine's cmd takes no quotes after "if exist")
        assert win.run_cmd(f"if exist {path} echo there").strip() == "there", (macro, path)
    assert got["<MyDocumentsDir>"] == got["<UserDir>"] + "\\Documents"
    assert got["<UserDesktopDir>"] == got["<UserDir>"] + "\\Desktop"
    assert got["<UserStartMenuDir>"] == got["<StartMenuDir>"] == got["<UserDir>"] + "\\Menu"


def test_every_folder_routine_asked_with_a_backslash_gives_exactly_one(win):
    for line in _probe(win, "folders"):
        name, with_slash, without = line.split("|")
        if not with_slash:  # routines without the flag
            continue
        assert with_slash.endswith("\\") and not with_slash.endswith("\\\\"), line
        assert not without.endswith("\\") or len(without) <= 3, line
        assert with_slash == without + "\\", line


@pytest.mark.parametrize("text,dirs,expanded", [
    (r"<InstallDir>\App.exe", ["", "", ""], r"\App.exe"),  # an empty folder never makes a network path
    (r"<installdir>\App.exe", [r"C:\Programs\App"], r"C:\Programs\App\App.exe"),
    (r"<InstallDir>\x", [r"\\server\share\App"], r"\\server\share\App\x"),
    (r"|<InstallDir>|<WinDir>|", [r"C:\Programs\App"], r"|C:\Programs\App|C:\windows|"),
    (r"<Application Folder>\<InstallDir>\x.exe", [r"C:\Programs\App"], r"C:\Programs\App\x.exe"),
    (r"C:\a\..\b\x.exe", [], r"C:\b\x.exe"),
    (r"|<WinDir>\..\x.exe|C:\y|", [], r"|C:\x.exe|C:\y|"),
    (r"<Date=12>", [], r"<Date=12>"),
    (r"<Date=9>", [], r"<Date=9>"),
])
def test_expansion_as_the_agent_does_it(win, text, dirs, expanded):
    assert _probe(win, "expand", text, *dirs) == [expanded]


def test_settings_files_beside_the_agent_named_by_its_package(win, stubpack):
    files = win.workdir / "nofiles"
    files.mkdir()
    package = stubpack.build(win.workdir / "Agent.exe", files, None, "--no-payload", "--info-file", "my.tool.info")
    (win.workdir / "my.original").write_bytes(
        b"[OriginalSetup]\r\nVersionOriginal= 4 \r\nProbeSecondsInterval=-1\r\n[MsgBox]\r\nFontName=Arial\r\n")
    (win.workdir / "my.tool.info").write_bytes(
        b"[newsetup]\r\nVersionNew=5\r\nValidVersions=3,4,7\r\nRequestConfirmationBeforeInstall= 1\r\n"
        b"BackgroundUpdate=true\r\n")
    got = dict(line.split("=", 1) for line in _probe(win, "settings", win.win_path(package)))
    here = win.win_path(win.workdir)
    assert got["GetInfoFilePath"] == here + "\\my.tool.info"
    assert got["GetInstalledSettingsPath"] == here + "\\my.original"
    assert got["GetVersionOriginal"] == "4"
    assert got["GetProbeSecondsInterval"] == "-1"
    assert got["GetMsgBoxFontName"] == "Arial"
    assert got["GetMsgBoxFontSize"] == "8"
    assert got["GetVersionNew"] == "5"
    assert got["IsValidForVersion"] == "1"
    assert got["GetRequestConfirmationBeforeInstall"] == "1"
    assert got["GetBackgroundUpdate"] == "0"
    assert got["GetAutoInformW"] == "360"
