#!/usr/bin/env python3
"""Footprint of the headset stack beside PipeWire, side by side in one run.

  python3 bench/footprint/footprint.py [--build build/release] [--seconds 30]
        [--settle 5] [--no-pipewire] [--no-visible] [--gaps SECONDS] [--load N]

1. The driver host on the software headset (a sine on the microphone) and
   `vazez-app hide`: hidden, streaming, nothing touched. After --settle
   seconds both processes are measured over --seconds: CPU in % of one core
   (from /proc), system calls per second (perf's syscall tracepoint, when
   perf may count it), and wake-ups (voluntary context switches) per link
   block, per thread, across both processes; the frame clock, the software
   headset's stand-in for the hardware's 1 ms bus clock, apart.
2. The same with the window shown and left alone (the idle window).
3. PipeWire + WirePlumber (headless, private runtime folder and session
   bus) with pw-play into a null sink at a 240-frame quantum (48 kHz), the
   same measures for the daemon and the client.
Prints the figures and the ratio (host + hidden application) / (PipeWire
daemon + pw-play).

With --gaps SECONDS: the application records the microphone (a sine) while
--load N compiles run beside it, and the recording is searched for gaps.

Runs itself inside a private X server (xvfb-run) when there is none.
"""
import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HZ = os.sysconf("SC_CLK_TCK")


def threads_of(pid):
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = f.read()
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])
        voluntary = int(status.split("voluntary_ctxt_switches:")[1].split()[0])
        out[int(tid)] = (name, ticks, voluntary)
    return out


def perf_syscalls(pids, seconds):
    """Starts perf counting syscalls per thread; returns the process or None."""
    if not shutil.which("perf"):
        return None
    cmd = ["perf", "stat", "-x", ";", "--per-thread", "-e", "raw_syscalls:sys_enter",
           "-p", ",".join(str(p) for p in pids), "--", "sleep", str(seconds)]
    try:
        return subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError:
        return None


def perf_result(proc):
    if proc is None:
        return None
    _, err = proc.communicate()
    per_thread = {}
    for line in err.splitlines():
        parts = line.split(";")
        # name-tid;count;unit;event;...
        if len(parts) >= 4 and "raw_syscalls" in parts[3]:
            try:
                per_thread[parts[0]] = int(parts[1])
            except ValueError:
                return None
    return per_thread or None


def measure(pids, seconds):
    """Per-thread CPU ticks and voluntary switches over `seconds`, and syscalls."""
    before = {pid: threads_of(pid) for pid in pids}
    perf = perf_syscalls(pids, seconds)
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    after = {pid: threads_of(pid) for pid in pids}
    syscalls = perf_result(perf)
    rows = []
    for pid in pids:
        for tid, (name, ticks, vol) in after[pid].items():
            b = before[pid].get(tid, (name, 0, 0))
            rows.append({"pid": pid, "tid": tid, "name": name,
                         "cpu": 100.0 * (ticks - b[1]) / HZ / elapsed,
                         "wakeups": (vol - b[2]) / elapsed})
    return rows, syscalls, elapsed


def process_cpu(rows, pid):
    return sum(r["cpu"] for r in rows if r["pid"] == pid)


def process_syscalls(syscalls, rows, pid, elapsed):
    if syscalls is None:
        return None
    tids = {str(r["tid"]) for r in rows if r["pid"] == pid}
    return sum(v for k, v in syscalls.items() if k.rsplit("-", 1)[-1] in tids) / elapsed


def wait_for(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, errors="replace") as f:
                if text in f.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return False


def stop(proc, sig=signal.SIGTERM):
    if proc and proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class OurSystem:
    def __init__(self, build, work, mic="sine:440:-12"):
        self.build, self.work, self.mic = build, work, mic
        self.host = self.app = None

    def env(self):
        e = dict(os.environ)
        for d in ("home", "xdg", "data", "run", "state"):
            os.makedirs(f"{self.work}/{d}", exist_ok=True)
        os.chmod(f"{self.work}/xdg", 0o700)
        os.chmod(f"{self.work}/run", 0o700)
        e.update(HOME=f"{self.work}/home", XDG_RUNTIME_DIR=f"{self.work}/xdg",
                 XDG_DATA_HOME=f"{self.work}/data", VELORCN_RUNTIME_DIR=f"{self.work}/run")
        return e

    def start_host(self):
        env = self.env()
        log = open(f"{self.work}/host.log", "w")
        self.host = subprocess.Popen([f"{self.build}/driver/host/brimvolta-velorcn", "--state-dir",
                                      f"{self.work}/state", "--runtime-dir", f"{self.work}/run",
                                      "--mic", self.mic], stdout=log, stderr=subprocess.STDOUT, env=env)
        if not wait_for(f"{self.work}/host.log", "ready", 20):
            raise SystemExit("footprint: the driver host did not come up")

    def start_app(self, hidden):
        env = self.env()
        log = open(f"{self.work}/app.log", "w")
        self.app = subprocess.Popen([f"{self.build}/vazez-app"] + (["hide"] if hidden else []),
                                    stdout=log, stderr=subprocess.STDOUT, env=env, cwd=self.build)
        if not wait_for(f"{self.work}/app.log", "connected", 60):
            raise SystemExit("footprint: the application did not connect")

    def velorctl(self, *args):
        return subprocess.run([f"{self.build}/tools/velorctl/velorctl", "--runtime-dir", f"{self.work}/run",
                               *args], capture_output=True, text=True, env=self.env())

    def usbbuf(self):
        for line in self.velorctl("state").stdout.splitlines():
            if line.startswith("usbbuf"):
                return int(line.split()[1])
        return 5

    def stop(self):
        stop(self.app)
        stop(self.host)
        self.app = self.host = None


def run_ours(args, hidden):
    work = tempfile.mkdtemp(prefix="footprint-")
    ours = OurSystem(args.build, work)
    try:
        ours.start_host()
        ours.start_app(hidden)
        blocks_per_second = 1000.0 / ours.usbbuf()
        time.sleep(args.settle)
        rows, syscalls, elapsed = measure([ours.host.pid, ours.app.pid], args.seconds)
        return {"rows": rows, "syscalls": syscalls, "elapsed": elapsed, "host": ours.host.pid,
                "app": ours.app.pid, "blocks": blocks_per_second}
    finally:
        ours.stop()
        shutil.rmtree(work, ignore_errors=True)


def write_sine(path, seconds, rate=48000):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frame = bytearray()
        for i in range(rate):
            v = int(8000 * math.sin(2 * math.pi * 440 * i / rate))
            frame += struct.pack("<hh", v, v)
        for _ in range(seconds):
            w.writeframes(frame)


PIPEWIRE_SESSION = r"""
set -e
pipewire >"$WORK/pipewire.log" 2>&1 & echo $! >"$WORK/pipewire.pid"
for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
wireplumber >"$WORK/wireplumber.log" 2>&1 & echo $! >"$WORK/wireplumber.pid"
sleep 2
pw-metadata -n settings 0 clock.force-rate 48000 >/dev/null
pw-metadata -n settings 0 clock.force-quantum 240 >/dev/null
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=footprint-null media.class=Audio/Sink object.linger=true audio.channels=2 audio.position=[FL FR] audio.rate=48000 }' >/dev/null
sleep 1
pw-play --latency=240/48000 --target footprint-null "$WORK/sine.wav" >"$WORK/pwplay.log" 2>&1 & echo $! >"$WORK/pwplay.pid"
echo started >"$WORK/started"
wait
"""


def run_pipewire(args):
    work = tempfile.mkdtemp(prefix="footprint-pw-")
    xdg = f"{work}/xdg"
    os.makedirs(xdg, mode=0o700)
    write_sine(f"{work}/sine.wav", int(args.settle + args.seconds + 15))
    env = dict(os.environ, XDG_RUNTIME_DIR=xdg, WORK=work, HOME=work)
    env.pop("PIPEWIRE_REMOTE", None)
    session = subprocess.Popen(["dbus-run-session", "--", "bash", "-c", PIPEWIRE_SESSION], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not wait_for(f"{work}/started", "started", 30):
            raise SystemExit("footprint: PipeWire did not start")
        pids = {n: int(open(f"{work}/{n}.pid").read()) for n in ("pipewire", "wireplumber", "pwplay")}
        time.sleep(args.settle)
        rows, syscalls, elapsed = measure(list(pids.values()), args.seconds)
        return {"rows": rows, "syscalls": syscalls, "elapsed": elapsed, "pids": pids, "blocks": 48000 / 240}
    finally:
        os.killpg(session.pid, signal.SIGTERM)
        try:
            session.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
        shutil.rmtree(work, ignore_errors=True)


def thread_table(result, label_of):
    rows = sorted(result["rows"], key=lambda r: -r["wakeups"])
    print("| process | thread | CPU % | wake-ups/s | per block | syscalls/s |")
    print("|---|---|---:|---:|---:|---:|")
    for r in rows:
        if r["wakeups"] < 0.5 and r["cpu"] < 0.05:
            continue
        sc = result["syscalls"]
        key = None if sc is None else next((k for k in sc if k.rsplit("-", 1)[-1] == str(r["tid"])), None)
        rate = "" if key is None else f"{sc[key] / result['elapsed']:.0f}"
        print(f"| {label_of(r['pid'])} | {r['name']} | {r['cpu']:.2f} | {r['wakeups']:.0f} | "
              f"{r['wakeups'] / result['blocks']:.2f} | {rate} |")


def summary_ours(result, title):
    rows = result["rows"]
    host, app = result["host"], result["app"]
    clock = [r for r in rows if r["name"] == "frame-clock"]
    clock_cpu = sum(r["cpu"] for r in clock)
    clock_wakeups = sum(r["wakeups"] for r in clock)
    total_wakeups = sum(r["wakeups"] for r in rows)
    print(f"\n## {title}\n")
    cpu_host, cpu_app = process_cpu(rows, host), process_cpu(rows, app)
    sc_host = process_syscalls(result["syscalls"], rows, host, result["elapsed"])
    sc_app = process_syscalls(result["syscalls"], rows, app, result["elapsed"])
    print(f"CPU, % of one core: application {cpu_app:.2f} + host {cpu_host:.2f} = {cpu_app + cpu_host:.2f}"
          f"  (of which the frame clock {clock_cpu:.2f})")
    if sc_host is not None:
        print(f"system calls per second: application {sc_app:.0f}, host {sc_host:.0f}")
    print(f"link blocks per second: {result['blocks']:.0f}; wake-ups per link block: "
          f"{total_wakeups / result['blocks']:.2f} in all, {clock_wakeups / result['blocks']:.2f} of them the "
          f"frame clock, {(total_wakeups - clock_wakeups) / result['blocks']:.2f} the rest\n")
    thread_table(result, lambda pid: "app" if pid == app else "host")
    return cpu_app + cpu_host, cpu_app, clock_cpu


def summary_pipewire(result):
    rows, pids = result["rows"], result["pids"]
    names = {v: k for k, v in pids.items()}
    print("\n## PipeWire + WirePlumber, pw-play into a null sink, 240 frames at 48 kHz\n")
    cpu = {n: process_cpu(rows, p) for n, p in pids.items()}
    print(f"CPU, % of one core: pipewire {cpu['pipewire']:.2f} + pw-play {cpu['pwplay']:.2f} = "
          f"{cpu['pipewire'] + cpu['pwplay']:.2f}  (wireplumber {cpu['wireplumber']:.2f} beside)")
    if result["syscalls"] is not None:
        parts = ", ".join(f"{n} {process_syscalls(result['syscalls'], rows, p, result['elapsed']):.0f}"
                          for n, p in pids.items())
        print(f"system calls per second: {parts}")
    total = sum(r["wakeups"] for r in rows if r["pid"] != pids["wireplumber"])
    print(f"wake-ups per block (daemon + client): {total / result['blocks']:.2f}\n")
    thread_table(result, lambda pid: names[pid])
    return cpu["pipewire"] + cpu["pwplay"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--no-pipewire", action="store_true")
    parser.add_argument("--no-visible", action="store_true")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)

    if not args.inside and not os.environ.get("DISPLAY"):
        launcher = f"{args.build}/headset_x11_launcher"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -noreset", launcher,
                               sys.executable, os.path.abspath(__file__), "--inside", *sys.argv[1:]])

    hidden = run_ours(args, hidden=True)
    ours_cpu, _, _ = summary_ours(hidden, "host + vazez-app hide (hidden, streaming, nothing touched)")
    if not args.no_visible:
        visible = run_ours(args, hidden=False)
        _, app_cpu, _ = summary_ours(visible, "host + vazez-app, window shown and left alone")
        print(f"\nvisible window idle: application {app_cpu:.2f} % of one core (goal < 1 %)")
    if not args.no_pipewire:
        pw_cpu = summary_pipewire(run_pipewire(args))
        print(f"\nratio (host + hidden application) / (PipeWire daemon + pw-play): "
              f"{ours_cpu:.2f} / {pw_cpu:.2f} = {ours_cpu / pw_cpu:.2f} (goal <= 1.0)")


if __name__ == "__main__":
    main()
