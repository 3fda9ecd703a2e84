#!/usr/bin/python3
"""Programs planted by the user never run with Tidewell's rights.

Tidewell runs elevated, but is started from a folder the user controls and
inherits the user's environment. Two kinds of plant, each program leaving a
marker file if it runs:

- In the start folder, programs named rundll32 and pnputil in each of the
  forms cmd would pick (.com, .exe, .bat, .cmd, in PATHEXT order): cmd looks
  for a bare command name in the current directory first, before PATH, so
  Tidewell makes the system directory current before its first command.
- A command interpreter: COMSPEC in HKCU\\Environment, which any program of
  the user may set, names a planted cmd.exe in a folder of its own. Wine, like
  Windows, puts it into the environment of every process started afterwards,
  Tidewell's included; the C runtime's system() and _popen() would start it.
  Tidewell starts cmd.exe of the system directory by its full path instead.
- A search path: PATH and PATHEXT in HKCU\\Environment, which any program of
  the user may set as well, name a folder of the user's holding rundll32.bat
  and pnputil.bat, and only the extension .BAT. cmd would look for a bare
  rundll32 as rundll32.bat, find none in the system directory and run the
  user's. Tidewell names the system directory's rundll32.exe and pnputil.exe
  by their full paths and gives cmd the system's PATH and PATHEXT.

First the test shows that the plants are live: cmd started in the start folder
runs the planted programs, form after form, as each earlier form is taken
away; a batch file run by cmd starts what COMSPEC names; cmd started in the
system directory with the user's search path runs the user's batch files. Then, with all of them
in place, Tidewell runs from the start folder: none may run, and the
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
from tidewell_faults import DRIVER_LINES, fill_registry, queue_lines, reg

FORMS = (".com", ".exe", ".bat", ".cmd")  # in cmd's PATHEXT order
COMMANDS = ("rundll32", "pnputil")
# A batch file that leaves its marker: its own name and extension, then ".ran".
BATCH = b'@echo ran>"%~dp0%~nx0.ran"\r\n'
ENVIRONMENT_KEY = r"HKCU\Environment"
INTERPRETER = "cmd.exe"  # planted in a folder of its own, named by COMSPEC
USER_PATHEXT = ".BAT"  # with the user's folder on PATH, named in HKCU\Environment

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


def plant_interpreter(folder, planted_program):
    """Plants cmd.exe in folder and makes the user's COMSPEC name it."""
    os.makedirs(folder)
    path = os.path.join(folder, INTERPRETER)
    shutil.copy(planted_program, path)
    reg("add", ENVIRONMENT_KEY, "/v", "COMSPEC", "/t", "REG_SZ", "/d",
        wine_standins.windows_path(path), "/f")


def check_planted_interpreter_is_live(work, folder, env, failures):
    """A process started now has the planted COMSPEC, and what it names runs."""
    control = os.path.join(work, "run-comspec.cmd")
    with open(control, "wb") as batch:
        batch.write(b'@"%COMSPEC%" /c exit 0\r\n')
    wine("cmd", "/c", os.path.basename(control), cwd=work, env=env,
         stdin=subprocess.DEVNULL, capture_output=True)
    found = markers(folder)
    if found != [INTERPRETER + ".ran"]:
        failures.append(f"control: the COMSPEC interpreter left {found}, "
                        f"expected [{INTERPRETER}.ran]")
    else:
        print("control: a batch file run by cmd starts the planted COMSPEC interpreter")
    clear_markers(folder)


def plant_search_path(folder):
    """Plants rundll32.bat and pnputil.bat in folder; the user's PATH and
    PATHEXT name that folder and .BAT only."""
    os.makedirs(folder)
    for command in COMMANDS:
        with open(os.path.join(folder, command + ".bat"), "wb") as batch:
            batch.write(BATCH)
    reg("add", ENVIRONMENT_KEY, "/v", "PATH", "/t", "REG_SZ", "/d",
        wine_standins.windows_path(folder), "/f")
    reg("add", ENVIRONMENT_KEY, "/v", "PATHEXT", "/t", "REG_SZ", "/d", USER_PATHEXT, "/f")


def check_planted_search_path_is_live(system32, folder, env, failures):
    """cmd started in the system directory, as Tidewell's commands are, with
    the user's search path runs the user's batch files for bare names."""
    wine("cmd", "/c", "rundll32 printui.dll,PrintUIEntry & pnputil -e", cwd=system32, env=env,
         stdin=subprocess.DEVNULL, capture_output=True)
    # cmd names the batch file with the extension as PATHEXT spells it.
    found = sorted(name.lower() for name in markers(folder))
    expected = sorted(command + ".bat.ran" for command in COMMANDS)
    if found != expected:
        failures.append(f"control: cmd with the user's PATH and PATHEXT ran {found}, "
                        f"expected {expected}")
    else:
        print("control: cmd in the system directory with the user's PATH and PATHEXT runs "
              "the user's rundll32.bat and pnputil.bat")
    clear_markers(folder)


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
    interpreter_folder = os.path.join(work, "interpreter")
    search_folder = os.path.join(work, "user-bin")
    system32 = wine_standins.system_directory(os.environ["WINEPREFIX"])
    plant_interpreter(interpreter_folder, planted_program)
    plant_search_path(search_folder)
    try:
        check_planted_interpreter_is_live(work, interpreter_folder, env, failures)
        check_planted_search_path_is_live(system32, search_folder, env, failures)
        fill_registry([("Alpha Front Desk", "REG_SZ", TARGET), ("Bravo Lab", "REG_SZ", TARGET)])
        clear_markers(system32)
        run = wine("Tidewell.exe", cwd=start, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.PIPE)
    finally:
        for name in ("COMSPEC", "PATH", "PATHEXT"):
            reg("delete", ENVIRONMENT_KEY, "/v", name, "/f")
    with open(os.path.join(work, "transcript.txt"), "wb") as saved:
        saved.write(run.stdout)
    ran = markers(start, system32, interpreter_folder, search_folder)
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
        print(f"Tidewell ran none of the {len(FORMS) * len(COMMANDS)} planted programs, the "
              f"planted COMSPEC interpreter nor the batch files on the user's PATH; transcript of a normal run ({len(NORMAL_RUN)} "
              f"bytes), exit code 0")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
