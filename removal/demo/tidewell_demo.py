#!/usr/bin/python3
"""Shows a Tidewell run under Wine, in a throwaway prefix.

The prefix gets four printer queues (two use the Brinmoor driver, two do not)
and, in its system directory where Tidewell runs its commands, stand-in
rundll32 and pnputil programs that print what they were asked to do (Wine is
told to prefer them to its builtin rundll32); the pnputil stand-in serves a
Simplified Chinese driver-store listing with two Brinmoor packages. Tidewell's transcript is printed as it ran (its code
page 936 bytes shown as UTF-8), then the prefix is removed.

Usage: tidewell_demo.py TIDEWELL_EXE FAKES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

PRINTERS = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Print\Printers"
TARGET = "Brinmoor ZT480W PCL"

QUEUES = [
    ("Accounts Laser", "HP Universal Printing PCL 6"),
    ("Front Desk ZT480W", TARGET),
    ("Microsoft Print to PDF", "Microsoft Print To PDF"),
    ("Warehouse Labels", TARGET),
]


def listing():
    def block(name, provider, printer_class, version):
        lines = [f"发布名称 :            {name}", f"驱动程序包提供程序 :   {provider}",
                 f"类:                     {printer_class}",
                 f"驱动程序版本和日期 :   03/14/2024 {version}",
                 "签名者姓名 :          Microsoft Windows Hardware Compatibility Publisher"]
        return "\r\n".join(lines)

    blocks = ["Microsoft PnP 工具", block("oem3.inf", "Contoso", "打印机", "2.0.1.7"),
              block("oem12.inf", "Brinmoor", "打印机", "418.507"),
              block("oem15.inf", "Brinmoor", "显示器", "418.507"),
              block("oem21.inf", "Brinmoor", "打印机", "418.507"), ""]
    return "\r\n\r\n".join(blocks).encode("gbk")


def main():
    tidewell, fakes = sys.argv[1:3]
    wine = shutil.which("wine")
    work = tempfile.mkdtemp(prefix="tidewell-demo-")
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LC_ALL="C.UTF-8")
    quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    try:
        print(f"Creating a throwaway Wine prefix in {prefix} ...", flush=True)
        subprocess.run(["wineboot", "-i"], check=True, **quiet)
        subprocess.run(["wineserver", "-p"], check=False, **quiet)  # may run already
        subprocess.run([wine, "cmd", "/c", "exit", "0"], check=True, **quiet)
        for name, driver in QUEUES:
            subprocess.run([wine, "reg", "add", PRINTERS + "\\" + name, "/v", "Printer Driver",
                            "/t", "REG_SZ", "/d", driver, "/f"], check=True, **quiet)
            print(f"  queue {name!r} uses {driver!r}")
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir)
        shutil.copy(tidewell, run_dir)
        system32 = os.path.join(prefix, "drive_c", "windows", "system32")
        for program in ("rundll32.exe", "pnputil.exe"):
            shutil.copy(os.path.join(fakes, program), system32)
        # The stand-in pnputil finds its listing through this variable.
        standin_files = os.path.join(work, "standin-files")
        os.makedirs(standin_files)
        with open(os.path.join(standin_files, "pnputil-listing.txt"), "wb") as out:
            out.write(listing())
        print("  driver store: oem3.inf (Contoso), oem12.inf and oem21.inf (Brinmoor printer),"
              " oem15.inf (Brinmoor display)")
        print("\n$ Tidewell.exe   (code page 936; rundll32 and pnputil are stand-ins)\n", flush=True)
        run_env = dict(env, LC_ALL="zh_CN.UTF-8",
                       WINEDLLOVERRIDES=env["WINEDLLOVERRIDES"] + ";rundll32.exe,pnputil.exe=n",
                       TIDEWELL_STANDIN_FILES="Z:" + standin_files.replace("/", "\\"))
        run = subprocess.run([wine, "Tidewell.exe"], cwd=run_dir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, env=run_env)
        sys.stdout.write(run.stdout.decode("gbk", errors="replace").replace("\r\n", "\n"))
        print(f"\nTidewell exit code: {run.returncode}")
        return 0 if run.returncode == 0 else 1
    finally:
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
