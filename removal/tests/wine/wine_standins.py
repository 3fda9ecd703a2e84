"""Stand-in rundll32 and pnputil for the Tidewell tests under Wine.

Tidewell runs its commands from the Windows system directory, so the stand-ins
live there: install() copies them into C:\\windows\\system32 of the test
prefix, which is private to the test run. Two facts of Wine make this work:

- Wine loads a program of its system directory builtin first. Its own
  rundll32.exe in system32 is a copy of the builtin, and a native file put in
  its place is ignored (the builtin runs and prints nothing) unless
  WINEDLLOVERRIDES says "rundll32.exe=n". environment() sets that override,
  for pnputil.exe too, which Wine 8 does not have as a builtin.
- Wine passes the environment on from Tidewell to cmd and from cmd to each
  child: TIDEWELL_STANDIN_FILES names the test's own folder, where the
  stand-in pnputil reads its listing.
"""
import os
import shutil

STANDINS = ("rundll32.exe", "pnputil.exe")


def system_directory(prefix):
    return os.path.join(prefix, "drive_c", "windows", "system32")


def install(fakes_dir, prefix=None):
    """Copies the stand-ins into the prefix's system directory."""
    target = system_directory(prefix or os.environ["WINEPREFIX"])
    for program in STANDINS:
        shutil.copy(os.path.join(fakes_dir, program), os.path.join(target, program))


def windows_path(path):
    """The Windows path of a host path: Wine's drive Z: is the host's root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def environment(files_dir, base=None):
    """The environment for a Tidewell run whose stand-ins use files_dir."""
    env = dict(base if base is not None else os.environ)
    overrides = env.get("WINEDLLOVERRIDES", "")
    env["WINEDLLOVERRIDES"] = ";".join(
        part for part in (overrides, ",".join(STANDINS) + "=n") if part)
    env["TIDEWELL_STANDIN_FILES"] = windows_path(files_dir)
    return env
