#!/usr/bin/python3
"""Tidewell.exe under Wine when its surroundings fail.

Scenarios, each on a freshly filled registry, each compared byte for byte with
the transcript the removal run must print, each required to exit with 0:

- the printers key does not exist: only the package phase runs;
- "Printer Driver" values of other types: REG_EXPAND_SZ reads back as a string
  through RRF_RT_REG_SZ (it is expanded and returned as REG_SZ), REG_MULTI_SZ,
  REG_BINARY and REG_QWORD do not;
- cmd.exe of the system directory cannot be started: CreateProcess fails for
  every command and for the listing, so each deletion echoes -1 and the
  package phase prints nothing. Tidewell starts cmd.exe by its full path and
  nothing else, so no environment variable can get it there; the test tells
  Wine not to load cmd.exe in the Tidewell run (WINEDLLOVERRIDES "cmd.exe="),
  as CreateProcess fails on Windows for a damaged cmd.exe or one a policy
  blocks;
- the listing holds a CTRL+Z byte, which a text-mode stream of the C runtime
  reads as its end: the blocks after it are never seen;
- the listing child writes megabytes: tens of thousands of blocks, a line of a
  megabyte inside a target block, a megabyte without a line feed; every target
  block is still found.

Environment: WINE and WINEPREFIX, set by the test fixture. Uses the registry
helpers and listing labels of tidewell_e2e.py and the stand-ins of
wine_standins.py.
"""
import os
import shutil
import subprocess
import sys

import wine_standins
from tidewell_e2e import (CLASS_DISPLAY, CLASS_PRINTER, DELETE_DRIVER, DELETE_QUEUE, PRINTERS,
                          TARGET, TITLE, block, show_difference, wine)

TARGET_5 = block(b"oem5.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
TARGET_7 = block(b"oem7.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
SMALL_LISTING = TITLE + b"\n\n" + TARGET_5 + b"\n\n"
SMALL_PACKAGE_PHASE = (b"oem5.inf\n" + TARGET_5 + b"\n" +
                       b"pnputil: deleting [oem5.inf]\r\npnputil -d oem5.inf\n0\n")


def queue_lines(name, exit_code=0):
    raw = name.encode()
    return (DELETE_QUEUE + b'"' + raw + b'"\n' +
            b"rundll32: [printui.dll,PrintUIEntry] [/dl] [/n] [" + raw + b"]\r\n" +
            str(exit_code).encode() + b"\n")


DRIVER_LINES = (DELETE_DRIVER + b'"' + TARGET.encode() + b'"\n' +
                b"rundll32: [printui.dll,PrintUIEntry] [/dd] [/m] [" + TARGET.encode() + b"]\r\n" +
                b"0\n")


def reg(*args):
    result = wine("reg", *args, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"reg {' '.join(args)} failed: {result.stdout!r} {result.stderr!r}")


def fill_registry(queues):
    """queues: (name, value type or None, data); None as the list: no printers key at all."""
    wine("reg", "delete", PRINTERS, "/f", capture_output=True)
    for name, value_type, data in queues or []:
        args = ["add", PRINTERS + "\\" + name, "/f"]
        if value_type is not None:
            args += ["/v", "Printer Driver", "/t", value_type, "/d", data]
        reg(*args)


def megabyte_listing():
    """A listing of several megabytes and the package phase it must produce."""
    huge_line = b"w" * (1 << 20)
    first = block(b"oem1.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
    with_huge_line = (block(b"oem2.inf", b"Brinmoor", CLASS_PRINTER, b"418.507") +
                      b"\nNote: " + huge_line + b"\nEnd")
    last = block(b"oem3.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
    parts = [TITLE, first]
    for i in range(30000):
        # Other versions and other classes: blocks the parser must look at and drop.
        if i % 2:
            parts.append(block(b"oem%d.inf" % (100 + i), b"Brinmoor", CLASS_PRINTER, b"418.506"))
        else:
            parts.append(block(b"oem%d.inf" % (100 + i), b"Brinmoor", CLASS_DISPLAY, b"418.507"))
    parts += [with_huge_line, b"n" * (1 << 20), last]
    listing = b"\n\n".join(parts) + b"\n\n" + block(b"oem4.inf", b"Brinmoor", CLASS_PRINTER,
                                                    b"418.507") + b"\n"
    expected = b""
    for name, found in ((b"oem1.inf", first), (b"oem2.inf", with_huge_line), (b"oem3.inf", last)):
        expected += name + b"\n" + found + b"\n"
    for name in (b"oem1.inf", b"oem2.inf", b"oem3.inf"):
        expected += b"pnputil: deleting [" + name + b"]\r\npnputil -d " + name + b"\n0\n"
    return listing, expected


def run_tidewell(work, label, listing, expected, failures, dll_overrides=""):
    """dll_overrides: more WINEDLLOVERRIDES entries for this run only."""
    with open(os.path.join(work, "pnputil-listing.txt"), "wb") as out:
        out.write(listing.replace(b"\n", b"\r\n"))
    env = wine_standins.environment(work, dict(os.environ, LC_ALL="zh_CN.UTF-8"))
    if dll_overrides:
        env["WINEDLLOVERRIDES"] += ";" + dll_overrides
    run = wine("Tidewell.exe", cwd=work, env=env, stdin=subprocess.DEVNULL,
               stdout=subprocess.PIPE)
    with open(os.path.join(work, f"transcript-{label}.txt"), "wb") as saved:
        saved.write(run.stdout)
    if run.returncode != 0:
        failures.append(f"{label}: exit code {run.returncode}, expected 0")
    if run.stdout != expected:
        print(f"{label}:")
        show_difference(run.stdout, expected)
        failures.append(f"{label}: transcript differs (saved as transcript-{label}.txt)")
    else:
        print(f"{label}: transcript matches ({len(expected)} bytes), exit code 0")


def main():
    tidewell, fakes_dir, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    shutil.copy(tidewell, work)
    wine_standins.install(fakes_dir)
    failures = []

    fill_registry(None)
    run_tidewell(work, "no-printers-key", SMALL_LISTING, SMALL_PACKAGE_PHASE, failures)

    fill_registry([
        ("Alpha Plain", "REG_SZ", TARGET),
        ("Bravo Expandable", "REG_EXPAND_SZ", TARGET),
        ("Charlie Multi", "REG_MULTI_SZ", TARGET),
        ("Delta Binary", "REG_BINARY", TARGET.encode().hex() + "00"),
        ("Echo Qword", "REG_QWORD", "7"),
    ])
    run_tidewell(work, "value-types", SMALL_LISTING,
                 queue_lines("Alpha Plain") + queue_lines("Bravo Expandable") + DRIVER_LINES +
                 SMALL_PACKAGE_PHASE, failures)

    fill_registry([("Alpha Front Desk", "REG_SZ", TARGET), ("Bravo Lab", "REG_SZ", TARGET)])
    # An empty load order: Wine refuses to load cmd.exe, so CreateProcess fails for it.
    run_tidewell(work, "no-interpreter", SMALL_LISTING,
                 DELETE_QUEUE + b'"Alpha Front Desk"\n-1\n' + DELETE_QUEUE +
                 b'"Bravo Lab"\n-1\n' + DELETE_DRIVER + b'"' + TARGET.encode() + b'"\n-1\n',
                 failures, dll_overrides="cmd.exe=")

    fill_registry([])
    # msvcrt reads CTRL+Z as the end of a text-mode stream: the block after it is never seen.
    run_tidewell(work, "ctrl-z", SMALL_LISTING + b"x\x1ay\n\n" + TARGET_7 + b"\n\n",
                 SMALL_PACKAGE_PHASE, failures)

    listing, expected = megabyte_listing()
    run_tidewell(work, "megabyte-listing", listing, expected, failures)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
