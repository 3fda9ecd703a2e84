#!/usr/bin/python3
"""End-to-end test of Tidewell.exe under Wine.

Fills the prefix's registry with printer queues, installs stand-in rundll32
and pnputil programs in the prefix's system directory (Tidewell runs its
commands from there; see wine_standins.py), runs Tidewell on a code page 936
system from a folder that holds nothing but Tidewell.exe, and compares its
standard output byte for byte with the transcript the removal run must
produce. Crafted queue and package names carry a payload that creates a file
if it ever runs; the test fails if such a file appears. The listing also holds
printer packages of another vendor ("NotBrinmoorCorp") and another version
("1418.5079"), which must be left alone.

Two queues are there for the code page: one whose name of 130 Chinese
characters takes 260 bytes, which RegEnumKeyExA cannot fit in the 260-byte
buffer (Wine answers ERROR_MORE_DATA, as Windows does), followed by a target
queue that must still be deleted; and one whose name holds the trail bytes
0x7C and 0x5C (bar and backslash, the latter just before the closing quote),
where a byte-wise filter or parser and cmd could disagree.

Environment: WINE (the wine program) and WINEPREFIX, set by the test fixture.
"""
import os
import shutil
import subprocess
import sys

import wine_standins

PRINTERS = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Print\Printers"
TARGET = "Brinmoor ZT480W PCL"
GBK = "gbk"

DELETE_QUEUE = b"rundll32 printui.dll,PrintUIEntry /dl /n "
DELETE_DRIVER = b"rundll32 printui.dll,PrintUIEntry /dd /m "

# (queue name, value type, value data); None: the queue has no "Printer Driver".
# Wine enumerates subkeys in case-insensitive name order, which the letters fix.
QUEUES = [
    ("Alpha Front Desk", "REG_SZ", TARGET),
    ("Bravo, Lab 2", "REG_SZ", "Generic / Text Only"),
    ("Charlie Jammed", "REG_SZ", TARGET),
    ("Delta Lower", "REG_SZ", TARGET.lower()),
    ("Echo Dword", "REG_DWORD", "1"),
    ("Foxtrot Fifty", "REG_SZ", "F" * 50),
    ("Golf FortyNine", "REG_SZ", "G" * 49),
    ("Hotel Negative", "REG_SZ", TARGET),
    ("India x%CMDCMDLINE%&echo PWNED>pwned-percent.txt&", "REG_SZ", TARGET),
    ("Juliet x!COMSPEC!&echo PWNED>pwned-bang.txt&", "REG_SZ", TARGET),
    ('Kilo a" & echo PWNED>pwned-quote.txt & "', "REG_SZ", TARGET),
    ("Lima \u6253\u5370\u673a", "REG_SZ", TARGET),
    ("Mike Trailing", "REG_SZ", TARGET + " "),
    ("November No Value", None, None),
    ("Oscar R&D ^ Sales", "REG_SZ", TARGET),
    # 億 and 嘰 are 83 7C and 87 5C in code page 936.
    ("Papa \u5104\u5630", "REG_SZ", TARGET),
    # 130 times 打 (B4 F2): 260 bytes, no room for the NUL. Names that begin with
    # Chinese characters come after the ASCII ones, in code point order.
    ("\u6253" * 130, "REG_SZ", TARGET),
    ("\u673a Quebec after the long name", "REG_SZ", TARGET),
]

# Code page 936 labels of a Simplified Chinese "pnputil -e" listing.
TITLE = "Microsoft PnP \u5de5\u5177".encode(GBK)
PUBLISHED = "\u53d1\u5e03\u540d\u79f0 :            ".encode(GBK)
PROVIDER = "\u9a71\u52a8\u7a0b\u5e8f\u5305\u63d0\u4f9b\u7a0b\u5e8f :   ".encode(GBK)
CLASS_PRINTER = "\u7c7b:                     \u6253\u5370\u673a".encode(GBK)
CLASS_DISPLAY = "\u7c7b:                     \u663e\u793a\u5668".encode(GBK)
VERSION = "\u9a71\u52a8\u7a0b\u5e8f\u7248\u672c\u548c\u65e5\u671f :   ".encode(GBK)
SIGNER = "\u7b7e\u540d\u8005\u59d3\u540d :          Microsoft Windows".encode(GBK)


def block(name, provider, class_line, version):
    """One package block as Tidewell sees it (LF line ends)."""
    return b"\n".join([PUBLISHED + name, PROVIDER + provider, class_line,
                       VERSION + b"03/14/2024 " + version, SIGNER])


TARGET_12 = block(b"oem12.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
OLD_VERSION = block(b"oem3.inf", b"Brinmoor", CLASS_PRINTER, b"418.506")
DISPLAY = block(b"oem4.inf", b"Brinmoor", CLASS_DISPLAY, b"418.507")
UNSAFE_NAME = block(b"oem1&echo PWNED>pwned-package.txt&.inf", b"Brinmoor", CLASS_PRINTER,
                    b"418.507")
TARGET_7 = block(b"oem7.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
# Printer packages of another vendor and of another version, where "Brinmoor"
# and "418.507" stand only inside a longer word or number: never deleted.
OTHER_VENDOR = block(b"oem8.inf", b"NotBrinmoorCorp", CLASS_PRINTER, b"418.507")
LONGER_VERSION = block(b"oem9.inf", b"Brinmoor", CLASS_PRINTER, b"1418.5079")
UNTERMINATED = block(b"oem99.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")

LISTING = (TITLE + b"\n\n" + TARGET_12 + b"\n\n" + OLD_VERSION + b"\n\n" + DISPLAY + b"\n\n" +
           UNSAFE_NAME + b"\n\n" + OTHER_VENDOR + b"\n\n" + LONGER_VERSION + b"\n\n" +
           TARGET_7 + b"\n\n" + UNTERMINATED + b"\n")


def expected_transcript():
    out = b""

    def queue(name, child_code):
        nonlocal out
        raw = name.encode(GBK)
        command = DELETE_QUEUE + b'"' + raw + b'"'
        out += command + b"\n"
        out += b"rundll32: [printui.dll,PrintUIEntry] [/dl] [/n] [" + raw + b"]\r\n"
        out += str(child_code).encode() + b"\n"

    queue("Alpha Front Desk", 0)
    queue("Charlie Jammed", 1801)
    queue("Hotel Negative", -3)
    queue("Lima \u6253\u5370\u673a", 0)
    queue("Oscar R&D ^ Sales", 0)
    queue("Papa \u5104\u5630", 0)
    queue("\u673a Quebec after the long name", 0)
    out += DELETE_DRIVER + b'"' + TARGET.encode() + b'"\n'
    out += b"rundll32: [printui.dll,PrintUIEntry] [/dd] [/m] [" + TARGET.encode() + b"]\r\n"
    out += b"0\n"
    out += b"oem12.inf\n" + TARGET_12 + b"\n"
    out += UNSAFE_NAME + b"\n"
    out += b"oem7.inf\n" + TARGET_7 + b"\n"
    out += b"pnputil: deleting [oem12.inf]\r\npnputil -d oem12.inf\n0\n"
    out += b"pnputil: deleting [oem7.inf]\r\npnputil -d oem7.inf\n5\n"
    return out


def wine(*args, **kwargs):
    return subprocess.run([os.environ["WINE"], *args], check=False, **kwargs)


def fill_registry():
    # The key names are Unicode in the registry; C.UTF-8 hands them to reg.exe intact.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    wine("reg", "delete", PRINTERS, "/f", env=env, capture_output=True)
    for name, value_type, data in QUEUES:
        key = PRINTERS + "\\" + name
        args = ["reg", "add", key, "/f"]
        if value_type is not None:
            args += ["/v", "Printer Driver", "/t", value_type, "/d", data]
        result = wine(*args, env=env, capture_output=True)
        if result.returncode != 0:
            sys.exit(f"reg add failed for {name!r}: {result.stdout!r} {result.stderr!r}")


def show_difference(actual, expected):
    actual_lines = actual.split(b"\n")
    expected_lines = expected.split(b"\n")
    for number, (a, e) in enumerate(zip(actual_lines, expected_lines), 1):
        if a != e:
            print(f"first difference at line {number}:\n  got      {a!r}\n  expected {e!r}")
            return
    print(f"line counts differ: got {len(actual_lines)}, expected {len(expected_lines)}")


def main():
    tidewell, fakes_dir, manifest_reader, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(tidewell, work)
    wine_standins.install(fakes_dir)
    with open(os.path.join(work, "pnputil-listing.txt"), "wb") as listing:
        listing.write(LISTING.replace(b"\n", b"\r\n"))

    failures = []

    manifest = wine(manifest_reader, tidewell, capture_output=True)
    if b'level="requireAdministrator"' not in manifest.stdout:
        failures.append(f"manifest without requireAdministrator: {manifest.stdout[:200]!r}")

    fill_registry()
    # zh_CN gives the ANSI code page 936 of a Simplified Chinese Windows.
    run = wine("Tidewell.exe", cwd=work,
               env=wine_standins.environment(work, dict(os.environ, LC_ALL="zh_CN.UTF-8")),
               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    with open(os.path.join(work, "transcript.txt"), "wb") as saved:
        saved.write(run.stdout)
    expected = expected_transcript()
    if run.returncode != 0:
        failures.append(f"exit code {run.returncode}, expected 0")
    if run.stdout != expected:
        show_difference(run.stdout, expected)
        failures.append("transcript differs from the expected one (saved as transcript.txt)")
    if b"rundll32: " not in run.stdout:
        failures.append("the stand-in rundll32 did not run (Wine's builtin ran instead?)")
    # A payload writes into the current directory of its cmd: the system directory.
    system32 = wine_standins.system_directory(os.environ["WINEPREFIX"])
    pwned = [name for folder in (work, system32) for name in os.listdir(folder)
             if name.startswith("pwned")]
    if pwned:
        failures.append(f"a crafted name ran its payload: {pwned}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"Tidewell transcript matches ({len(expected)} bytes), exit code 0, no payload ran")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
