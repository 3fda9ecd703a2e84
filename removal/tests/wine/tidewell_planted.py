#!/usr/bin/python3
"""Programs planted in Tidewell's start folder never run.

cmd looks for a bare command name in the current directory first, trying
every PATHEXT extension (.com, .exe, .bat, .cmd, ...), before PATH. Tidewell
runs elevated and is usually started from the folder it was unpacked into, so
it makes the system directory current before its first command. This test
puts programs named rundll32 and pnputil in each of the forms cmd would pick
into the start folder, every one of them leaving a marker file if it runs.

First it shows that the planted programs are live: cmd started in the start
folder runs them, form after form, as each earlier form is taken away. Then,
with all eight in place, Tidewell runs from that folder: none may run, and the
transcript is that of a normal run (the stand-ins of wine_standins.py in the
system directory answer).

Usage: tidewell_planted.py TIDEWELL_EXE FAKES_DIR PLANTED_PROGRAM WORK_DIR
Environment: WINE and WINEPREFIX, set by the test fixture.
"""
import glob
import os
import shutil
import subprocess
import sys

import wine_standins
from tidewell_e2e import CLASS_PRINTER, PRINTERS, TARGET, TITLE, block, show_difference, wine
from tidewell_faults import DRIVER_LINES, fill_registry, queue_lines

FORMS = (".com", ".exe", ".bat", ".cmd")  # in cmd's PATHEXT order
COMMANDS = ("rundll32", "pnputil")
# A batch file that leaves its marker: its own name and extension, then ".ran".
BATCH = b'@echo ran>"%~dp0%~nx0.ran"\r\n'

TARGET_5 = block(b"oem5.inf", b"Brinmoor", CLASS_PRINTER, b"418.507")
LISTING = TITLE + b"\n\n" + TARGET_5 + b"\n\n"
NORMAL_RUN = (queue_lines("Alpha Front Desk") + queue_lines("Bravo Lab") + DRIVER_LINES +
              b"oem5.inf\n" + TARGET_5 + b"\n" +
              b"pnputil: deleting [oem5.inf]\r\npnputil -d oem5.inf\n0\n")


def plant(folder, planted_program, forms):
    for command in COMMANDS:
        for form in forms:
            path = os.path.join(folder, command + form)
            if form in (".bat", ".cmd"):
                with open(path, "wb") as batch:
                    batch.write(BATCH)
            else:
                shutil.copy(planted_program, path)


def markers(*folders):
    return sorted(os.path.basename(path) for folder in folders
                  for path in glob.glob(os.path.join(folder, "*.ran")))


def clear_markers(folder):
    for path in glob.glob(os.path.join(folder, "*.ran")):
        os.remove(path)


def check_planted_programs_are_live(start, env, failures):
    """cmd in the start folder runs the first form present of each command."""
    for index, form in enumerate(FORMS):
        for command in COMMANDS:
            for earlier in FORMS[:index]:
                path = os.path.join(start, command + earlier)
                if os.path.exists(path):
                    os.remove(path)
        clear_markers(start)
        wine("cmd", "/c", "rundll32 printui.dll,PrintUIEntry & pnputil -e", cwd=start, env=env,
             stdin=subprocess.DEVNULL, capture_output=True)
        found = markers(start)
        expected = sorted(command + form + ".ran" for command in COMMANDS)
        if found != expected:
            failures.append(f"control: cmd in the start folder ran {found}, expected {expected}")
        else:
            print(f"control: cmd in the start folder runs the planted {form} programs")
    clear_markers(start)


def main():
    tidewell, fakes_dir, planted_program, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    start = os.path.join(work, "start")
    os.makedirs(start)
    shutil.copy(tidewell, start)
    wine_standins.install(fakes_dir)
    with open(os.path.join(work, "pnputil-listing.txt"), "wb") as listing:
        listing.write(LISTING.replace(b"\n", b"\r\n"))
    env = wine_standins.environment(work)
    failures = []

    plant(start, planted_program, FORMS)
    check_planted_programs_are_live(start, env, failures)

    plant(start, planted_program, FORMS)
    fill_registry([("Alpha Front Desk", "REG_SZ", TARGET), ("Bravo Lab", "REG_SZ", TARGET)])
    system32 = wine_standins.system_directory(os.environ["WINEPREFIX"])
    clear_markers(system32)
    run = wine("Tidewell.exe", cwd=start, env=env, stdin=subprocess.DEVNULL,
               stdout=subprocess.PIPE)
    with open(os.path.join(work, "transcript.txt"), "wb") as saved:
        saved.write(run.stdout)
    ran = markers(start, system32)
    if ran:
        failures.append(f"planted programs ran: {ran}")
    if run.returncode != 0:
        failures.append(f"exit code {run.returncode}, expected 0")
    if run.stdout != NORMAL_RUN:
        show_difference(run.stdout, NORMAL_RUN)
        failures.append("transcript differs from a normal run's (saved as transcript.txt)")
    wine("reg", "delete", PRINTERS, "/f", capture_output=True)

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"Tidewell ran none of the {len(FORMS) * len(COMMANDS)} planted programs; "
              f"transcript of a normal run ({len(NORMAL_RUN)} bytes), exit code 0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
