#!/usr/bin/env python3
"""End-to-end cases for launcher.exe under Wine.

Each case gets folders of its own, opens launcher.exe there through the harness and
checks what the engine received against what the rules of the lookup and start say.

The environment an engine should see is measured, not guessed: Wine adds a few
entries of its own (WINE*, SystemRoot, ...) to every process it starts, so each case
first starts the test engine itself in the launcher's place, with the same block and
working directory. The launcher must hand on exactly what that engine saw.

A 32-bit launcher.exe runs through whatever the machine has for 32-bit x86 code. Where
that is a qemu older than 10 (Debian 12's own takes a minute or more for each 32-bit Wine
process), only the core cases of the group run, and the output names the others.

The tests run it under scripts/without_aslr.sh, as every Wine start here is. A case that
fails shows, for each start it made, the harness's report and what Wine wrote to standard
error, where Wine's own errors are left on.

Usage: run_cases.py --wine64 W --prefix-file F --harness H --engine E --launcher L
                    --group G [--case NAME] [--wait-ms N] [--keep]
"""

import argparse
import json
import ntpath
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# What a folder entry of a case layout is.
ENGINE = "engine"  # the test engine (a PE program)
DIR = "dir"  # an empty directory
TEXT = "text"  # a text file, not a program
APP = "app"  # the application file

NUL_FILE_TYPE = 2  # FILE_TYPE_CHAR: what the null device reads as
EXPECTED_COMMAND_LINE = "engine.exe app.nw"


class Case:
    """One row of the table. Text fields may hold {root} (the case folder as a Windows
    path), {cwd} (the working directory), {report} and {hold}."""

    def __init__(self, name, group, layout, cwd, expect, *, launcher_dir=None, path=None,
                 pathext=None, env=None, args=None, command_line=None, std="file", hold=True,
                 drive=None, make=None, core=False):
        self.name = name
        self.group = group
        self.layout = layout  # {relative path: ENGINE | DIR | TEXT | APP}
        self.cwd = cwd  # relative folder the launcher is opened in
        self.expect = expect  # relative path of the engine that must start, or None
        self.launcher_dir = cwd if launcher_dir is None else launcher_dir
        self.path = path  # PATH value; None: not set
        self.pathext = pathext  # PATHEXT value; None: not set
        self.env = env  # the whole block as a list of entries; None: a typical one around PATH/PATHEXT
        self.args = args  # text after the launcher's quoted path on its command line
        self.command_line = command_line  # the whole command line, instead of the above
        self.std = std  # the launcher's standard handles: none, file or pipe
        self.hold = hold  # whether the engine is kept alive until the harness's checks
        self.drive = drive  # a drive letter mapped to the case folder, used in place of Z:
        self.make = make  # for folders sized to the case's root: length of the root -> fields to set
        self.core = core  # run even where each 32-bit start takes a minute


def typical_env(case):
    """A block as a shell hands it on: drive-current-directory entries first, names not
    sorted, an empty value, and PATH / PATHEXT only when the case sets them."""
    entries = ["=C:=C:\\windows", "=Z:={cwd}", "ZED=first but sorts last", "ENGINE_REPORT={report}",
               "ENGINE_HOLD={hold}", "Mixed_Case=Value with spaces", "EMPTY_VALUE="]
    if case.path is not None:
        entries.append("PATH=" + case.path)
    entries.append("=ExitCode=00000000")
    if case.pathext is not None:
        entries.append("PATHEXT=" + case.pathext)
    entries += ["ALPHA=1", "NON_ASCII=grüße \u2603 \U0001F680"]
    return entries


# --- the table ---------------------------------------------------------------------

WORK_ENGINE = {"work/engine.exe": ENGINE, "work/app.nw": APP}
BIN_ENGINE = {"work/app.nw": APP, "bin/engine.exe": ENGINE}


def many_arguments():
    plain = ["x"] * 3000
    odd = ['"quoted arg"', 'back\\\\slash\\"', "engine.exe", "app.nw", '""', "\t", "--flag=1"] * 200
    random.Random(7).shuffle(odd)
    return " ".join(plain + odd)


def long_path_list():
    """Thousands of entries, none of them holding the engine but the last."""
    misses = ["..\\m%04d" % i for i in range(2500)] + ["", "relative\\miss", '"{root}\\q;x"']
    return ";".join(misses + ["{root}\\bin"])


def near_limit(prefix, piece, last, limit=32760):
    """PATH or PATHEXT text just under the 32,767-unit limit of a variable, `last` at the end."""
    pieces = []
    length = len(prefix) + len(last) + 1
    i = 0
    while length + len(piece % i) + 1 < limit:
        pieces.append(piece % i)
        length += len(pieces[-1]) + 1
        i += 1
    return ";".join(pieces + [last])


def thousands_of_entries():
    names = ["VAR_%05d=value %d" % (i, i * 7919 % 10007) for i in range(4000)]
    random.Random(11).shuffle(names)
    return (names[:2000] + ["ENGINE_REPORT={report}", "ENGINE_HOLD={hold}", "PATH={root}\\bin",
                            "=D:=D:\\somewhere"] + names[2000:])


def folder_of_length(length, root_length):
    """A folder below the case root whose Windows path is `length` units long."""
    parts, used = [], root_length
    while used + 11 < length:
        parts.append("d" * 10)
        used += 11
    parts.append("e" * (length - used - 1))
    return "/".join(parts)


def cwd_at_wine_limit(root_length):
    folder = folder_of_length(258, root_length)
    return {"layout": {folder + "/engine.exe": ENGINE, folder + "/app.nw": APP}, "cwd": folder,
            "expect": folder + "/engine.exe"}


def engine_beyond_260(relative):
    """An engine whose full path is longer than 260 units, reached through an absolute
    PATH entry (a path Wine cannot start, so the launcher must not go on to the next
    entry) or a relative one (short enough to start)."""
    def make(root_length):
        far = folder_of_length(290, root_length)
        entry = ("..\\" if relative else "{root}\\") + far.replace("/", "\\")
        assert root_length + 1 + len(far) + len("\\engine.exe") > 260 and len(far) + 14 < 259
        return {"layout": {"work/app.nw": APP, far + "/engine.exe": ENGINE, "bin/engine.exe": ENGINE},
                "expect": far + "/engine.exe" if relative else None, "path": entry + ";{root}\\bin"}
    return make


NON_BMP = "g\u00fcn\u00efc\u00f6d\u00e9 \u0416 \u4e2d \U0001F600\U00010348"

CASES = [
    # Opening the launcher: what the engine gets and how the two part.
    Case("explorer_style", "start", WORK_ENGINE, "work", "work/engine.exe", std="none", core=True),
    Case("shell_with_files", "start", WORK_ENGINE, "work", "work/engine.exe", std="file"),
    Case("shell_with_pipes", "start", WORK_ENGINE, "work", "work/engine.exe", std="pipe", core=True),
    Case("opened_elsewhere", "start",
         {"tools/engine.exe": ENGINE, "tools/app.nw": APP, "work/engine.exe": ENGINE, "work/app.nw": APP},
         "work", "work/engine.exe", launcher_dir="tools"),
    Case("app_file_missing", "start", {"work/engine.exe": ENGINE}, "work", "work/engine.exe"),
    Case("one_argument", "start", WORK_ENGINE, "work", "work/engine.exe", args="other.nw"),
    Case("thousands_of_arguments", "start", WORK_ENGINE, "work", "work/engine.exe", args=many_arguments()),
    Case("bare_name_command_line", "start", WORK_ENGINE, "work", "work/engine.exe",
         command_line="launcher.exe app.nw --x"),
    Case("nowhere", "start", {"work/app.nw": APP, "bin/other.exe": ENGINE}, "work", None,
         path="{root}\\bin;{root}\\work", core=True),
    Case("text_file_named_engine", "start", {"work/engine.exe": TEXT, "bin/engine.exe": ENGINE}, "work",
         None, path="{root}\\bin"),

    # The lookup along PATH.
    Case("path_absolute", "lookup", BIN_ENGINE, "work", "bin/engine.exe", path="{root}\\none;{root}\\bin"),
    Case("path_relative", "lookup", BIN_ENGINE, "work", "bin/engine.exe", path="none;..\\bin", core=True),
    Case("path_quoted_semicolon", "lookup",
         {"work/app.nw": APP, "semi;colon/engine.exe": ENGINE, "colon/engine.exe": ENGINE},
         "work", "semi;colon/engine.exe", path='..\\none;"{root}\\semi;colon";..\\colon'),
    Case("path_trailing_backslash", "lookup", BIN_ENGINE, "work", "bin/engine.exe", path="{root}\\bin\\"),
    Case("path_first_entry_wins", "lookup",
         {"work/app.nw": APP, "one/engine.exe": ENGINE, "two/engine.exe": ENGINE},
         "work", "one/engine.exe", path="{root}\\one;{root}\\two"),
    Case("empty_entry_is_drive_root", "lookup", {"engine.exe": ENGINE, "work/app.nw": APP}, "work",
         "engine.exe", path="{root}\\none;;{root}\\also_none", drive="R"),
    Case("working_directory_wins", "lookup",
         {"work/engine.exe": ENGINE, "work/app.nw": APP, "bin/engine.exe": ENGINE},
         "work", "work/engine.exe", path="{root}\\bin"),
    Case("directory_named_engine_passed_over", "lookup",
         {"work/engine.exe": DIR, "work/app.nw": APP, "bin/engine.exe": ENGINE},
         "work", "bin/engine.exe", path="{root}\\bin", core=True),
    Case("directory_then_extension_in_same_place", "lookup",
         {"work/engine.exe": DIR, "work/engine.exe.com": ENGINE, "bin/engine.exe": ENGINE},
         "work", "work/engine.exe.com", path="{root}\\bin"),
    Case("pathext_unset_uses_default", "lookup",
         {"work/app.nw": APP, "bin/engine.exe.com": ENGINE, "bin/engine.exe.abc": ENGINE},
         "work", "bin/engine.exe.com", path="{root}\\bin"),
    Case("pathext_empty_uses_default", "lookup",
         {"work/app.nw": APP, "bin/engine.exe.com": ENGINE, "bin/engine.exe.abc": ENGINE},
         "work", "bin/engine.exe.com", path="{root}\\bin", pathext=""),
    Case("pathext_set", "lookup",
         {"work/app.nw": APP, "bin/engine.exe.com": ENGINE, "bin/engine.exe.abc": ENGINE},
         "work", "bin/engine.exe.abc", path="{root}\\bin", pathext=";;.XYZ;;ABC;", core=True),
    Case("place_order_beats_extension_order", "lookup",
         {"work/app.nw": APP, "one/engine.exe.com": ENGINE, "two/engine.exe": ENGINE},
         "work", "one/engine.exe.com", path="{root}\\one;{root}\\two"),
    Case("name_unchanged_before_extensions", "lookup",
         {"work/app.nw": APP, "bin/engine.exe.com": ENGINE, "bin/engine.exe": ENGINE},
         "work", "bin/engine.exe", path="{root}\\bin"),
    Case("pathext_without_extensions", "lookup",
         {"work/app.nw": APP, "bin/engine.exe": ENGINE}, "work", "bin/engine.exe",
         path="{root}\\bin", pathext=";;;"),
    Case("path_unset", "lookup", {"work/app.nw": APP, "bin/engine.exe": ENGINE}, "work", None),

    # Hostile environments.
    Case("path_thousands_of_entries", "hostile",
         {"work/app.nw": APP, "bin/engine.exe": ENGINE, "q;x": DIR}, "work", "bin/engine.exe",
         path=long_path_list(), core=True),
    Case("path_near_limit", "hostile", BIN_ENGINE, "work", "bin/engine.exe",
         path=near_limit("PATH=", "..\\m%05d", "..\\bin")),
    Case("pathext_near_limit", "hostile",
         {"work/app.nw": APP, "bin/engine.exe.zlast": ENGINE}, "work", "bin/engine.exe.zlast",
         path="{root}\\bin", pathext=near_limit("PATHEXT=", ".e%05d", ".ZLAST")),
    Case("thousands_of_environment_entries", "hostile", BIN_ENGINE, "work", "bin/engine.exe",
         env=thousands_of_entries()),
    Case("single_environment_entry", "hostile", WORK_ENGINE, "work", "work/engine.exe",
         env=["ENGINE_REPORT={report}"], hold=False),
    Case("non_bmp_folders_and_path", "hostile",
         {NON_BMP + "/app.nw": APP, NON_BMP + "/engine.exe": DIR, "bin " + NON_BMP + "/engine.exe": ENGINE},
         NON_BMP, "bin " + NON_BMP + "/engine.exe",
         path="{root}\\\u00fc\U0001F600;{root}\\bin " + NON_BMP, core=True),
    Case("non_bmp_working_directory", "hostile",
         {NON_BMP + "/engine.exe": ENGINE, NON_BMP + "/app.nw": APP}, NON_BMP, NON_BMP + "/engine.exe"),
    Case("unbalanced_quote", "hostile",
         {"work/app.nw": APP, "a": DIR, "work/c/engine.exe": ENGINE, "b;c/engine.exe": ENGINE},
         "work", "b;c/engine.exe", path='..\\a;"..\\b;c'),
    Case("unbalanced_quote_hides_rest", "hostile",
         {"work/app.nw": APP, "bin/engine.exe": ENGINE}, "work", None, path='"..\\a;..\\bin'),
    # Wine creates no process when the working directory is 259 units or longer, nor when
    # the program path as given is 260 or longer; a shorter relative path that resolves to
    # more than 260 does start. These cases sit at those limits.
    Case("working_directory_at_wine_limit", "hostile", None, None, None, launcher_dir="tools",
         make=cwd_at_wine_limit),
    Case("engine_path_over_260_relative_entry", "hostile", None, "work", None, make=engine_beyond_260(True)),
    Case("engine_path_over_260_absolute_entry", "hostile", None, "work", None, make=engine_beyond_260(False)),
]


# --- how the launcher runs here -------------------------------------------------------

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
I386_MACHINE = 0x14C
FIRST_FAST_QEMU = 10  # Debian 12's backports qemu: a 32-bit Wine process starts in under a second


def pe_machine(path):
    with open(path, "rb") as f:
        header = f.read(4096)
    pe_offset = struct.unpack_from("<I", header, 60)[0]
    return struct.unpack_from("<H", header, pe_offset + 4)[0]


def how_32bit_code_runs():
    """How 32-bit x86 code runs here: "native", "qemu VERSION" or "none"."""
    done = subprocess.run(["bash", os.path.join(SCRIPTS, "i386_support.sh"), "describe"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return done.stdout.strip() or "unknown"


def slow_emulation(how):
    match = re.fullmatch(r"qemu (\d+)[\d.]*", how)
    return bool(match) and int(match.group(1)) < FIRST_FAST_QEMU


# --- running a case ----------------------------------------------------------------

def windows_path(unix_path, root=None, drive=None):
    if drive is not None:
        relative = os.path.relpath(unix_path, root)
        return drive + ":" + ("" if relative == "." else "\\" + relative.replace("/", "\\"))
    return "Z:" + unix_path.replace("/", "\\")


def substitute(text, values):
    for key, value in values.items():
        text = text.replace("{" + key + "}", value)
    return text


class Runner:
    def __init__(self, options):
        self.o = options
        self.prefix = open(options.prefix_file).read().strip() if options.prefix_file else os.environ["WINEPREFIX"]
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all,err+all")
        self.scratch = tempfile.mkdtemp(prefix="launcher-cases-")
        self.starts = []  # (what was started, the harness's findings) of the current case

    def harness(self, what, arguments, wait_ms):
        command = [self.o.wine64, self.o.harness, "--wait-ms", str(wait_ms)] + arguments
        # Files, not pipes: Wine's own background processes, when this start brings them
        # up, keep the descriptors they were given, and a pipe would never reach its end.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=wait_ms / 1000 * 3 + 60)
            out.seek(0)
            err.seek(0)
            result = {}
            for line in out.read().decode("utf-8", "replace").splitlines():
                key, _, value = line.partition("=")
                result[key] = value
            result["_status"] = done.returncode
            result["_stderr"] = err.read().decode("utf-8", "replace")[-4000:]
        self.starts.append((what, result))
        return result

    def findings(self):
        """What each start of the case showed, for a case that failed."""
        lines = []
        for what, result in self.starts:
            report = " ".join("%s=%s" % item for item in result.items() if not item[0].startswith("_"))
            lines.append("%s: harness exit status %s; report: %s" % (what, result["_status"], report or "none"))
            stderr = result["_stderr"].rstrip("\n")
            lines += ["  " + line for line in stderr.split("\n")] if stderr else ["  (nothing on standard error)"]
        return lines

    def run(self, case):
        """Returns the list of what went wrong; empty when the case passed."""
        self.starts = []
        root = os.path.join(self.scratch, case.name)
        os.makedirs(root)
        if case.make:
            for field, value in case.make(len(windows_path(root))).items():
                setattr(case, field, value)
            case.launcher_dir = case.launcher_dir or case.cwd
        for relative, kind in case.layout.items():
            target = os.path.join(root, relative)
            os.makedirs(target if kind == DIR else os.path.dirname(target), exist_ok=True)
            if kind == ENGINE:
                shutil.copy(self.o.engine, target)
            elif kind == TEXT:
                with open(target, "w") as f:
                    f.write("this is no program\r\n")
            elif kind == APP:
                with open(target, "w") as f:
                    f.write("{}")
        cwd = os.path.join(root, case.cwd)
        launcher_dir = os.path.join(root, case.launcher_dir)
        os.makedirs(cwd, exist_ok=True)
        os.makedirs(launcher_dir, exist_ok=True)
        launcher = os.path.join(launcher_dir, "launcher.exe")
        shutil.copy(self.o.launcher, launcher)

        drive_link = None
        if case.drive:
            drive_link = os.path.join(self.prefix, "dosdevices", case.drive.lower() + ":")
            if os.path.lexists(drive_link):
                os.remove(drive_link)
            os.symlink(root, drive_link)
        try:
            return self.check(case, root, cwd, launcher)
        finally:
            if drive_link:
                os.remove(drive_link)

    def check(self, case, root, cwd, launcher):
        problems = []

        def expect(condition, what):
            if not condition:
                problems.append(what)
            return condition

        win = lambda p: windows_path(p, root, case.drive)
        report = os.path.join(root, "engine-report.json")
        hold = "launcher-case-%d-%s" % (os.getpid(), case.name)
        values = {"root": win(root), "cwd": win(cwd), "report": win(report), "hold": hold}
        entries = [substitute(e, values) for e in (case.env if case.env is not None else typical_env(case))]
        if case.path is not None and case.env is not None:
            entries.append("PATH=" + substitute(case.path, values))
        for entry in entries:
            name = entry[1:].partition("=")[0]
            expect(len(entry) - len(name) - 2 < 32767, "test error: %s longer than a variable may be" % name)
        env_file = os.path.join(root, "environment.bin")
        with open(env_file, "wb") as f:
            f.write("".join(e + "\0" for e in entries).encode("utf-16-le") + b"\0\0")
        common = ["--cwd", win(cwd), "--env-file", windows_path(env_file)]
        if case.hold:
            common += ["--hold", hold]
        wait_ms = self.o.wait_ms

        # What any program started with this block and folder gets from Wine.
        baseline = None
        if case.expect is not None:
            base_dir = os.path.join(self.scratch, case.name + ".baseline")
            os.makedirs(base_dir)
            shutil.copy(self.o.engine, base_dir)
            seen = self.harness("the engine started directly",
                                ["--launcher", windows_path(os.path.join(base_dir, "engine.exe")),
                                 "--released", "yes"] + common, wait_ms)
            if not expect(seen.get("launcher_exit") == "0" and os.path.exists(report),
                          "the engine started directly failed"):
                return problems
            with open(report) as f:
                baseline = json.load(f)
            os.remove(report)
            os.remove(report + ".ended")

        if case.command_line is not None or case.args is not None:
            line = case.command_line if case.command_line is not None else '"%s" %s' % (win(launcher), case.args)
            line_file = os.path.join(root, "command-line.bin")
            with open(line_file, "wb") as f:
                f.write(line.encode("utf-16-le"))
            common += ["--command-line-file", windows_path(line_file)]
        std_dir = os.path.join(root, "std")
        if case.std == "file":
            os.makedirs(std_dir)
            with open(os.path.join(std_dir, "launcher-stdin.txt"), "w") as f:
                f.write("input meant for the launcher\n")
        seen = self.harness("launcher.exe", ["--launcher", win(launcher), "--std", case.std,
                                             "--std-dir", windows_path(std_dir)] + common, wait_ms)

        if not expect(seen["_status"] == 0 and "harness_error" not in seen, "the harness failed"):
            return problems
        expect(seen.get("launcher_exit") == "0", "launcher exit status %s" % seen.get("launcher_exit"))
        expect(seen.get("processes_active") == "0", "processes left running: %s" % seen.get("processes_active"))
        if case.expect is None:
            expect(seen.get("processes_created") == "0", "processes created: %s" % seen.get("processes_created"))
            expect(not os.path.exists(report), "an engine ran")
            return problems

        if not expect(seen.get("processes_created") == "1", "processes created: %s" % seen.get("processes_created")):
            return problems
        if not expect(os.path.exists(report), "the engine wrote no report"):
            return problems
        with open(report) as f:
            got = json.load(f)
        norm = lambda p: ntpath.normpath(p).lower()
        expect(norm(got["module"]) == norm(win(os.path.join(root, case.expect))),
               "started %s, expected %s" % (got["module"], case.expect))
        expect(got["command_line"] == EXPECTED_COMMAND_LINE, "command line %r" % got["command_line"])
        expect(got["argv"] == ["engine.exe", "app.nw"], "arguments %r" % got["argv"])
        expect(got["cwd"] == baseline["cwd"] and norm(got["cwd"]) == norm(win(cwd)),
               "working directory %r, expected %r" % (got["cwd"], baseline["cwd"]))
        if got["environment"] != baseline["environment"]:
            diff = [i for i, (a, b) in enumerate(zip(got["environment"], baseline["environment"])) if a != b]
            problems.append("environment differs: %d entries, expected %d; first difference at %s" % (
                len(got["environment"]), len(baseline["environment"]), diff[:1] or "the end"))
        expect(all(e in baseline["environment"] for e in entries), "test error: Wine changed the block")


        streams = got["std"]
        for name, stream in zip(("input", "output", "error"), streams):
            if not expect(stream["present"] and stream["valid"], "standard %s missing: %s" % (name, stream)):
                continue
            expect(stream["file_type"] == NUL_FILE_TYPE and not stream["console"],
                   "standard %s is no character device: %s" % (name, stream))
            if name == "input":
                expect(stream.get("read_ok") and stream.get("read_bytes") == 0,
                       "standard input gives no end of file at once: %s" % stream)
            else:
                expect(stream.get("write_ok") and stream.get("write_bytes") == 5,
                       "standard %s takes no write: %s" % (name, stream))
        handles = [s["handle"] for s in streams]
        expect(len(set(handles)) == 3, "standard handles not three different ones: %s" % handles)
        expect(sorted(got["inheritable_handles"]) == sorted(handles),
               "inherited handles %s, expected only the standard ones %s" % (got["inheritable_handles"], handles))

        if case.hold:
            expect(seen.get("alive_after_launcher") == str(got["pid"]),
                   "engine %s not running when the launcher had ended (running: %s)" % (
                       got["pid"], seen.get("alive_after_launcher")))
            expect(seen.get("engine_ready") == "1" and seen.get("engine_alive_when_checked") == "1",
                   "engine not held alive past the launcher's end: %s" % seen)
        expect(seen.get("engine_exits", "0") in ("0", ""), "engine exit status %s" % seen.get("engine_exits"))
        expect(os.path.exists(report + ".ended") and open(report + ".ended").read() == "ended\n",
               "the engine did not run to its end")
        if case.std == "pipe":
            for name in ("stdin_pipe", "stdout_pipe", "stderr_pipe"):
                expect(seen.get(name) == "eof",
                       "%s still open while the engine runs: %s" % (name, seen.get(name)))
        if case.std == "file":
            for name in ("launcher-stdout.txt", "launcher-stderr.txt"):
                expect(os.path.getsize(os.path.join(std_dir, name)) == 0, "the engine wrote to %s" % name)
        return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine64", required=True)
    parser.add_argument("--prefix-file")
    parser.add_argument("--harness", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--group", required=True)
    parser.add_argument("--case", action="append")
    parser.add_argument("--wait-ms", type=int, default=60000)
    parser.add_argument("--keep", action="store_true", help="leave the case folders for a look")
    options = parser.parse_args()

    cases = [c for c in CASES if c.group == options.group and (not options.case or c.name in options.case)]
    if not cases:
        sys.exit("no case in group %s" % options.group)
    launcher = os.path.abspath(options.launcher)
    if pe_machine(launcher) == I386_MACHINE:
        how = how_32bit_code_runs()
        print("%s: %d cases against %s (32-bit; its code runs %s)" % (
            options.group, len(cases), launcher, "natively" if how == "native" else "through " + how))
        if slow_emulation(how) and not options.case:
            left_out = [c.name for c in cases if not c.core]
            cases = [c for c in cases if c.core]
            # Each 32-bit start takes a minute or more: room for the one it needs.
            options.wait_ms = max(options.wait_ms, 600000)
            print("%s: %s needs a minute or more for each 32-bit Wine process, so only the %d core cases run;"
                  " left out: %s" % (options.group, how, len(cases), ", ".join(left_out)))
    else:
        print("%s: %d cases against %s" % (options.group, len(cases), launcher))
    runner = Runner(options)
    failed = 0
    try:
        for case in cases:
            problems = runner.run(case)
            print("%s %s" % ("ok  " if not problems else "FAIL", case.name))
            for problem in problems:
                print("     " + problem[:2000])
            if problems:
                for line in runner.findings():
                    print("       " + line[:2000])
            failed += bool(problems)
            sys.stdout.flush()
    finally:
        if options.keep:
            print("case folders kept in " + runner.scratch)
        else:
            shutil.rmtree(runner.scratch, ignore_errors=True)
    print("%s: %d passed, %d failed" % (options.group, len(cases) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
