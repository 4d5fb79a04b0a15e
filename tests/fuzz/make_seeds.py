#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, as UTF-16LE files, into corpus/<target>/.

Each seed is a worked example of the launcher's rules. Run from anywhere; existing
seeds of the same name are overwritten.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

# Entry kinds of the program_lookup input (see program_lookup_fuzzer.cpp).
FILE = "A"          # attributes 0x41: no directory bit
DIRECTORY = "P"     # attributes 0x50: directory bit set
INDEXED_FILE = "\u4041"
UNREADABLE = "\u8005"  # query fails with code 5
UNREADABLE_NO_CODE = "\u8000"


def lookup(pathext, path=None, name=None, *entries):
    lines = [pathext]
    if path is not None or name is not None or entries:
        lines.append(path if path is not None else "")
    if name is not None or entries:
        lines.append(name if name is not None else "engine.exe")
    lines.extend(entries)
    return "\n".join(lines)


SEEDS = {
    "path_lists": {
        "empty": "",
        "duplicates_kept": "EXE;.Com;;.exe",
        "only_separator": ";",
        "only_separators": ";;;",
        "nothing_trimmed": " .X;.Y ",
        "dots": "..A;.",
        "pair_and_latin": ".\u00C4\U00010400",
        "lone_surrogates": "\uD800.EXE;\uDC00X;.\uDBFF",
        "zero_unit": ".A\0B;C",
        "path_empty_entry": "D:\\Tools;;E:\\Apps",
        "path_quoted_semicolon": "\"C:\\a;b\";c",
        "path_quote_inside": "C:\\Pro\"gram\" Files;d",
        "path_unbalanced": "a;\"b;c",
        "path_edges": ";a;",
        "names": "tools.d\\engine",
    },
    "program_lookup": {
        "worked_example": lookup("", "D:\\Tools;;E:\\Apps"),
        "hit_in_working_directory": lookup("", "D:\\Tools", None, FILE + ".\\engine.exe", FILE + "D:\\Tools\\engine.exe"),
        "hit_along_path": lookup("", "C:\\bin\\;tools", None, FILE + "tools\\engine.exe"),
        "quoted_entry": lookup("", "\"C:\\a;b\";D:\\x", None, FILE + "C:\\a;b\\engine.exe"),
        "empty_entry_root": lookup("", "C:\\x;", None, FILE + "\\engine.exe"),
        "extension_lower_cased": lookup(".EXE", "C:\\x", None, FILE + "C:\\x\\engine.exe.exe"),
        "directory_passed_over": lookup("", "C:\\x", None, DIRECTORY + ".\\engine.exe", FILE + ".\\engine.exe.com"),
        "unreadable_passed_over": lookup("", "C:\\x", None, UNREADABLE + ".\\engine.exe", FILE + "C:\\x\\engine.exe"),
        "duplicates_queried_twice": lookup("EXE;.Com;;.exe", None, "engine"),
        "no_extensions": lookup(";", None, "engine"),
        "dot_at_end": lookup(".X", None, "engine."),
        "relative_with_backslash": lookup("", "C:\\never", "bin\\engine.exe"),
        "drive_relative": lookup(".EXE", "C:\\never", "D:engine.exe", FILE + "D:engine.exe.exe"),
        "slash": lookup("", "C:\\never", "a/engine"),
        "dot_in_directory_only": lookup(".EXE", "C:\\never", "tools.d\\engine"),
        "pointed_unreadable": lookup(";", "C:\\never", "bin\\engine", UNREADABLE + "bin\\engine"),
        "pointed_unreadable_no_code": lookup(";", "C:\\never", "bin\\engine", UNREADABLE_NO_CODE + "bin\\engine"),
        "pointed_directory": lookup(";", "C:\\never", "bin\\engine", DIRECTORY + "bin\\engine"),
        "zero_unit_in_name": lookup(";", "", "a\\b\0c"),
        "zero_unit_in_path": lookup("", "C:\\x\0y;D:\\z", None, FILE + "D:\\z\\engine.exe.bat"),
        "indexed_hits": lookup("", "D:\\Tools;;E:\\Apps", None, INDEXED_FILE + "\u0011", INDEXED_FILE + "\u0007"),
    },
    "command_line": {
        "engine_arguments": "app.nw",
        "trailing_backslash": "a b\\",
        "backslashes_before_quote": "a\\\\\"b",
        "empty": "",
        "quote_only": "\"",
        "say_hi": "say \"hi\"",
        "tab": "a\tb",
        "line_feed": "a\nb",
        "inner_backslash": "a\\b c",
        "unenclosed_trailing_run": "x\\\\",
        "directory": "C:\\dir\\",
        "several": "a b\0\0c\0\\\\\"\0 \0\"\"",
        "lone_surrogate": "\uD800 \\\"",
    },
    "environment_block": {
        "one": "A=1",
        "none": "",
        "several": "=C:=C:\\x\0B=2\0A=1\0B=2",
        "empty_pieces": "\0Z=\0\0A=1\0",
        "lone_surrogate": "K=\uDC00\0\uD800=v",
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = HERE / "corpus" / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, text in seeds.items():
            (folder / name).write_bytes(text.encode("utf-16-le", "surrogatepass"))


if __name__ == "__main__":
    main()
