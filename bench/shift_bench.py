#!/usr/bin/env python3
"""A production shift on the desktop program: auto-burn on, simulated devices
plugged and unplugged one after another, the program's own time, CPU and
memory per burn reported for the first and the last hundred burns.

    bench/shift_bench.py --burns 2000 --display :99

It starts Xvfb (1024x768) and openbox on the display given, the simulated
device daemon, and orn62xx-utility on a fresh station folder (the sample
6250eep.ini, auto-burn's confirmation answered, "Test Device" off unless
--test-device). The daemon's device is unplugged as soon as a burn is in the
activity log and plugged again once the program asks for the next device;
the program's own timers (one second each) set the pace, about four seconds
a device. Samples of /proc/PID go to --csv when given.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BURNED = "Status: EEPROM burned successfully."
SETTINGS_SECTION = "[SOFTWARE\\Korvane\\ORN6200Utility]"  # the settings store's section


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True)


class Program:
    """The desktop program's process as /proc shows it."""

    def __init__(self, pid):
        self.pid = pid
        self.tick = os.sysconf("SC_CLK_TCK")

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / self.tick  # utime + stime

    def rss_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0


class LogTail:
    """New lines of the activity log, read from where the last call stopped."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.rest = b""

    def lines(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        data = self.rest + data
        parts = data.split(b"\n")
        self.rest = parts.pop()
        return [p.decode("latin-1").rstrip("\r") for p in parts]


class Display:
    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def windows(self, name):
        out = self.xdotool("search", "--onlyvisible", "--name", name).stdout.split()
        return [int(w) for w in out]

    def wait_window(self, name, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.windows(name)
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    def size(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)


def summary(samples, first, last, label):
    (n0, t0, c0, _), (n1, t1, c1, _) = samples[first], samples[last]
    burns = n1 - n0
    wall = (t1 - t0) / burns
    cpu = (c1 - c0) / burns
    print(f"{label}: burns {n0 + 1}-{n1}: {wall * 1000:.0f} ms a device, "
          f"program CPU {cpu * 1000:.1f} ms a burn ({100 * cpu / wall:.1f} %), "
          f"RSS {samples[first][3] / 1024:.1f} -> {samples[last][3] / 1024:.1f} MiB")
    return cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--burns", type=int, default=2000)
    parser.add_argument("--display", default=":99")
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                      "default", "bin"))
    parser.add_argument("--folder", help="station folder (default: a temporary one)")
    parser.add_argument("--test-device", action="store_true", help="leave 'Test Device' on")
    parser.add_argument("--from-burn", type=int, default=0,
                        help="memory growth counted from this burn (default: the second half)")
    parser.add_argument("--csv", help="write burn,seconds,cpu_seconds,rss_kib per burn")
    parser.add_argument("--programmer-tab", default="259,24",
                        help="x,y of the 'EEPROM Programmer' tab in the main window")
    args = parser.parse_args()
    if args.burns < 4:
        parser.error("--burns must be at least 4")
    if any(shutil.which(tool) is None for tool in ("Xvfb", "openbox", "xdotool", "import")):
        lib = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib.sh")
        subprocess.run(["bash", "-c", f'. "{lib}" && orn_ensure_packages "${{ORN_SHIFT_PACKAGES[@]}}"'],
                       check=True)
    bindir = os.path.abspath(args.bin)
    folder = args.folder or tempfile.mkdtemp(prefix="orn-shift-")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(bindir, "6250eep.ini"), folder)
    settings = os.path.join(folder, "settings.ini")
    with open(settings, "w") as f:
        f.write(f"{SETTINGS_SECTION}\nTestDevice={'1' if args.test_device else '0'}\n")
    socket = os.path.join(folder, "sim.sock")
    simd = os.path.join(bindir, "orn62xx-simd")
    display = Display(args.display)
    started = []

    def start(argv, **kw):
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        started.append(proc)
        return proc

    try:
        start(["Xvfb", args.display, "-screen", "0", "1024x768x24"])
        time.sleep(1)
        start(["openbox"], env=display.env)
        start([simd, "serve", "--socket", socket, "--model", "6250", "--eeprom", "256",
               "--state", os.path.join(folder, "sim.state")])
        time.sleep(1)
        app = start([os.path.join(bindir, "orn62xx-utility"), "--folder", folder, "--driver",
                     f"unix:{socket}", "--settings", settings], env=display.env)
        program = Program(app.pid)
        chooser = display.wait_window("^Choose Device$", 20)
        if chooser is None:
            sys.exit("the device chooser did not open")
        time.sleep(1.5)  # the chooser senses the device
        width, height = display.size(chooser)
        display.click(chooser, width // 2, height - 22)  # OK, centred at the bottom
        main_window = display.wait_window("^ORN62xx Utility", 20)
        if main_window is None:
            sys.exit("the main window did not open")
        time.sleep(1)
        display.click(main_window, *args.programmer_tab.split(","))
        time.sleep(1)
        display.xdotool("key", "--window", str(main_window), "alt+u")  # "Auto burn"
        time.sleep(1)
        display.xdotool("key", "alt+y")  # "Turn auto-burn on?" Yes

        def wait_prompt(other):
            """The program's prompt window that is not `other` (a prompt has no title)."""
            end = time.monotonic() + 30
            while time.monotonic() < end:
                shown = set(display.xdotool("search", "--onlyvisible", "--class",
                                            "orn62xx-utility").stdout.split())
                shown -= {str(main_window), other}
                if shown:
                    return shown.pop()
                if app.poll() is not None:
                    sys.exit(f"the program ended (exit {app.returncode})")
                time.sleep(0.05)
            return None

        log = LogTail(os.path.join(folder, "ORN6200Logs.txt"))
        samples = [(0, time.monotonic(), program.cpu_seconds(), program.rss_kib())]
        burns = 0
        # Ctrl-C (or SIGTERM) ends the shift early with the report of the burns so far.
        stopping = []
        signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
        signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
        deadline = time.monotonic() + 60
        while burns < args.burns and not stopping:
            lines = log.lines()
            fresh = sum(1 for line in lines if line == BURNED)
            if fresh == 0:
                if time.monotonic() > deadline:
                    shot = os.path.join(folder, "stuck.png")
                    display.screenshot(shot)
                    sys.exit(f"no burn for 60 s after burn {burns}; the screen is in {shot}")
                if app.poll() is not None:
                    sys.exit(f"the program ended (exit {app.returncode}) after burn {burns}")
                time.sleep(0.02)
                continue
            burns += fresh
            samples.append((burns, time.monotonic(), program.cpu_seconds(), program.rss_kib()))
            if burns % 100 == 0:
                print(f"burn {burns}: RSS {samples[-1][3] / 1024:.1f} MiB", flush=True)
            # The program asks to unplug, sees the device gone, then asks for
            # the next one: plugged only then, so it counts as a new device.
            run(simd, "unplug", "--socket", socket)
            prompt = wait_prompt(None)  # "UNPLUG Device from USB"
            if wait_prompt(prompt) is None:  # "PLUG NEW Device to USB"
                sys.exit(f"the program did not ask for the next device after burn {burns}")
            run(simd, "plug", "--socket", socket)
            deadline = time.monotonic() + 60

        if burns < 4:
            sys.exit(f"only {burns} burns: nothing to compare")
        if args.csv:
            with open(args.csv, "w") as f:
                f.write("burn,seconds,cpu_seconds,rss_kib\n")
                for n, t, c, r in samples:
                    f.write(f"{n},{t - samples[0][1]:.3f},{c:.2f},{r}\n")
        def at(burn):
            return min(range(len(samples)), key=lambda i: abs(samples[i][0] - burn))

        # From the first burn on: the start-up is not part of a burn.
        hundred = min(100, burns // 2 - 1)
        first = summary(samples, at(1), at(1 + hundred), "first hundred")
        last = summary(samples, at(burns - hundred), at(burns), "last hundred ")
        print(f"program CPU a burn, last / first: {last / first:.2f}")
        start_burn = args.from_burn or burns // 2
        (n0, _, _, r0), (n1, _, _, r1) = samples[at(start_burn)], samples[-1]
        growth = (r1 - r0) / 1024 / ((n1 - n0) / 1000)
        print(f"memory from burn {n0} to {n1}: {r0 / 1024:.1f} -> {r1 / 1024:.1f} MiB, "
              f"{growth:.2f} MiB per thousand burns")
        print(f"station folder: {folder}")
    finally:
        for proc in reversed(started):
            proc.send_signal(signal.SIGTERM)
        for proc in reversed(started):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    main()
