#!/usr/bin/env python3
"""Footprint of the headset stack beside PipeWire, side by side in one run.

  python3 bench/footprint/footprint.py [--build build/release] [--seconds 30]
        [--settle 5] [--no-pipewire] [--no-visible] [--gaps SECONDS] [--load N]
        [--before HOST]

1. The driver host on the software headset (a sine on the microphone) and
   `vazez-app hide`: hidden, streaming, nothing touched. After --settle
   seconds both processes are measured over --seconds: CPU in % of one core
   (from /proc), wake-ups (voluntary context switches) per link
   block, per thread, across both processes; the frame clock, the software
   headset's stand-in for the hardware's 1 ms bus clock, apart. Then system
   calls per second, counted by strace over a further 10 s (tracing slows
   the traced, so not during the CPU window).
2. The same with the window shown and left alone (the idle window).
3. PipeWire + WirePlumber (headless, private runtime folder and session
   bus) with pw-play into a null sink at a 240-frame quantum (48 kHz), the
   same measures for the daemon and the client.
Prints the figures and the ratio (host + hidden application) / (PipeWire
daemon + pw-play).

With --before HOST: first the same hidden measure with another driver host
binary (an earlier build), so that a change of the host is compared back to
back in one run.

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


def count_syscalls(pids, seconds):
    """System calls per second of each process, counted by strace -f -c over
    `seconds` (after the CPU window: tracing slows what it traces)."""
    if not shutil.which("strace"):
        return None
    outs, procs = {}, []
    for pid in pids:
        out = tempfile.mktemp(prefix=f"footprint-strace-{pid}-")
        outs[pid] = out
        procs.append(subprocess.Popen(["strace", "-f", "-c", "-qq", "-p", str(pid), "-o", out],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    time.sleep(seconds)
    for p in procs:
        p.send_signal(signal.SIGINT)
    for p in procs:
        p.wait()
    rates = {}
    for pid, out in outs.items():
        try:
            with open(out) as f:
                for line in f:
                    parts = line.split()
                    if parts and parts[-1] == "total":
                        rates[pid] = int(parts[3]) / seconds
            os.unlink(out)
        except (FileNotFoundError, ValueError, IndexError):
            pass
    return rates


def measure(pids, seconds):
    """Per-thread CPU ticks and voluntary switches over `seconds`, and syscalls."""
    before = {pid: threads_of(pid) for pid in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    after = {pid: threads_of(pid) for pid in pids}
    syscalls = count_syscalls(pids, min(10.0, seconds))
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


def process_syscalls(syscalls, pid):
    return None if syscalls is None else syscalls.get(pid)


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
    def __init__(self, build, work, mic="sine:440:-12", host=None):
        self.build, self.work, self.mic = build, work, mic
        self.host_binary = host or f"{build}/driver/host/brimvolta-velorcn"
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
        self.host = subprocess.Popen([self.host_binary, "--state-dir",
                                      f"{self.work}/state", "--runtime-dir", f"{self.work}/run",
                                      "--mic", self.mic], stdout=log, stderr=subprocess.STDOUT, env=env)
        if not wait_for(f"{self.work}/host.log", "ready", 20):
            raise SystemExit("footprint: the driver host did not come up")

    def start_app(self, hidden, link_only=False, noise_reduction=True):
        env = self.env()
        if not noise_reduction:
            # The microphone page's switch stored off (an empty value), in the
            # application's settings file under the private home.
            folder = f"{self.work}/home/.VELOR71"
            os.makedirs(folder, exist_ok=True)
            with open(f"{folder}/VELOR71.settings", "w") as settings:
                settings.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                               '<PROPERTIES>\n  <VALUE name="enc switch" val=""/>\n</PROPERTIES>\n')
        log = open(f"{self.work}/app.log", "w")
        if link_only:
            command, ready = [f"{self.build}/bench/footprint/footprint_link_client"], "streaming"
        else:
            command, ready = [f"{self.build}/vazez-app"] + (["hide"] if hidden else []), "connected"
        self.app = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env, cwd=self.build)
        if not wait_for(f"{self.work}/app.log", ready, 60):
            raise SystemExit(f"footprint: {command[0]} did not connect")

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


def run_ours(args, hidden, host=None):
    work = tempfile.mkdtemp(prefix="footprint-")
    ours = OurSystem(args.build, work, host=host)
    try:
        ours.start_host()
        ours.start_app(hidden, link_only=args.link_only)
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


# ---- gaps under load ---------------------------------------------------------

COMPILE_LOAD = ("while :; do g++ -std=c++17 -O1 -w -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 "
                "-DJUCE_STANDALONE_APPLICATION=1 -I/usr/share/juce/modules "
                "-c /usr/share/juce/modules/juce_core/juce_core.cpp -o /dev/null; done")


def start_load(n):
    """n compiles in a loop each, in their own process groups."""
    return [subprocess.Popen(["bash", "-c", COMPILE_LOAD], start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(n)]


def stop_load(procs):
    for p in procs:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()


def read_channel(path):
    """The first channel of a 16-bit WAV as a list of ints, and its rate."""
    with wave.open(path, "rb") as w:
        channels, rate, frames = w.getnchannels(), w.getframerate(), w.readframes(w.getnframes())
    values = struct.unpack(f"<{len(frames) // 2}h", frames)
    return list(values[::channels]), rate


def count_gaps(samples, rate, hz=440.0, merge_ms=10.0):
    """Places where a steady sine breaks: a sample the sine's two-term
    recurrence (x[n+1] = 2 cos(w) x[n] - x[n-1], true for any amplitude and
    phase) misses by more than a fifth of the tone's level, or a stretch of
    silence. Events closer than merge_ms are one gap. Returns (gaps, lost ms):
    the second counts the samples that broke it."""
    if len(samples) < 3:
        return 0, 0.0
    peak = max(abs(v) for v in samples) or 1
    k = 2 * math.cos(2 * math.pi * hz / rate)
    limit = 0.2 * peak
    quiet = 0.02 * peak
    events, bad, run = [], 0, 0
    for n in range(1, len(samples) - 1):
        predicted = k * samples[n] - samples[n - 1]
        if abs(samples[n + 1] - predicted) > limit:
            bad += 1
            events.append(n)
        # The tone is near zero for a few microseconds per crossing; a
        # millisecond of it is silence the path put in.
        run = run + 1 if abs(samples[n]) < quiet else 0
        if run >= rate // 1000:
            bad += 1
            if run == rate // 1000:
                events.append(n)
    gaps, last = 0, None
    merge = merge_ms * rate / 1000
    for n in events:
        if last is None or n - last > merge:
            gaps += 1
        last = n
    return gaps, 1000.0 * bad / rate


def trim(samples, rate, seconds=0.5):
    """Without the first and last half second (start and end of a recording)."""
    cut = int(rate * seconds)
    return samples[cut:len(samples) - cut]


def gaps_ours(args):
    work = tempfile.mkdtemp(prefix="footprint-gaps-")
    ours = OurSystem(args.build, work)
    load = []
    try:
        ours.start_host()
        # The de-noiser rightly takes a steady tone for noise and removes it:
        # the gap count measures the path, so noise reduction is switched off.
        ours.start_app(hidden=True, link_only=args.link_only, noise_reduction=False)
        time.sleep(args.settle)
        usbbuf = ours.usbbuf()
        load = start_load(args.load)
        time.sleep(2)
        recorded = ours.velorctl("record", f"{work}/mic.wav", "--seconds", str(int(args.gaps)))
        if recorded.returncode != 0:
            raise SystemExit(f"footprint: velorctl record failed: {recorded.stdout}{recorded.stderr}")
        samples, rate = read_channel(f"{work}/mic.wav")
        return count_gaps(trim(samples, rate), rate) + (usbbuf,)
    finally:
        stop_load(load)
        ours.stop()
        shutil.rmtree(work, ignore_errors=True)


PIPEWIRE_LOOPBACK = r"""
set -e
pipewire >"$WORK/pipewire.log" 2>&1 &
for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
wireplumber >"$WORK/wireplumber.log" 2>&1 &
sleep 2
pw-metadata -n settings 0 clock.force-rate 48000 >/dev/null
pw-metadata -n settings 0 clock.force-quantum 240 >/dev/null
pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=footprint-loop media.class=Audio/Sink object.linger=true audio.channels=2 audio.position=[FL FR] audio.rate=48000 monitor.channel-volumes=true }' >/dev/null
sleep 1
pw-play --latency=240/48000 --target footprint-loop "$WORK/sine.wav" &
sleep 1
echo started >"$WORK/started"
pw-record --latency=240/48000 --target footprint-loop --rate 48000 --channels 2 --format s16 "$WORK/loop.wav" &
echo $! >"$WORK/record.pid"
wait
"""


def gaps_pipewire(args):
    """The same sine played into a null sink and recorded from its monitor
    through the daemon, at the same period, under the same load."""
    work = tempfile.mkdtemp(prefix="footprint-pwgaps-")
    xdg = f"{work}/xdg"
    os.makedirs(xdg, mode=0o700)
    write_sine(f"{work}/sine.wav", int(args.gaps + 20))
    env = dict(os.environ, XDG_RUNTIME_DIR=xdg, WORK=work, HOME=work)
    load = []
    session = None
    try:
        load = start_load(args.load)
        time.sleep(2)
        session = subprocess.Popen(["dbus-run-session", "--", "bash", "-c", PIPEWIRE_LOOPBACK], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_for(f"{work}/started", "started", 30):
            raise SystemExit("footprint: PipeWire did not start")
        time.sleep(args.gaps + 1)
        os.kill(int(open(f"{work}/record.pid").read()), signal.SIGINT)
        time.sleep(1)
        samples, rate = read_channel(f"{work}/loop.wav")
        return count_gaps(trim(samples, rate), rate)
    finally:
        stop_load(load)
        if session is not None:
            os.killpg(session.pid, signal.SIGTERM)
            session.wait()
        shutil.rmtree(work, ignore_errors=True)


def thread_table(result, label_of):
    rows = sorted(result["rows"], key=lambda r: -r["wakeups"])
    print("| process | thread | CPU % | wake-ups/s | per block |")
    print("|---|---|---:|---:|---:|")
    for r in rows:
        if r["wakeups"] < 0.5 and r["cpu"] < 0.05:
            continue
        print(f"| {label_of(r['pid'])} | {r['name']} | {r['cpu']:.2f} | {r['wakeups']:.0f} | "
              f"{r['wakeups'] / result['blocks']:.2f} |")


def summary_ours(result, title):
    rows = result["rows"]
    host, app = result["host"], result["app"]
    clock = [r for r in rows if r["name"] == "frame-clock"]
    clock_cpu = sum(r["cpu"] for r in clock)
    clock_wakeups = sum(r["wakeups"] for r in clock)
    total_wakeups = sum(r["wakeups"] for r in rows)
    print(f"\n## {title}\n")
    cpu_host, cpu_app = process_cpu(rows, host), process_cpu(rows, app)
    sc_host = process_syscalls(result["syscalls"], host)
    sc_app = process_syscalls(result["syscalls"], app)
    print(f"CPU, % of one core: application {cpu_app:.2f} + host {cpu_host:.2f} = {cpu_app + cpu_host:.2f}"
          f"  (of which the frame clock {clock_cpu:.2f})")
    if sc_host is not None and sc_app is not None:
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
        parts = ", ".join(f"{n} {process_syscalls(result['syscalls'], p) or 0:.0f}" for n, p in pids.items())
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
    parser.add_argument("--no-footprint", action="store_true", help="only the gap count")
    parser.add_argument("--link-only", action="store_true",
                        help="the link client (footprint_link_client) instead of vazez-app: the link alone")
    parser.add_argument("--gaps", type=float, default=0, help="seconds of recording under load (0: none)")
    parser.add_argument("--load", type=int, default=4, help="parallel compiles during the gap count")
    parser.add_argument("--before", metavar="HOST",
                        help="another driver host binary, measured hidden first (a back-to-back comparison)")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.before:
        args.before = os.path.abspath(args.before)

    if not args.inside and not os.environ.get("DISPLAY") and not args.link_only:
        launcher = f"{args.build}/headset_x11_launcher"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -noreset", launcher,
                               sys.executable, os.path.abspath(__file__), "--inside", *sys.argv[1:]])

    if args.gaps > 0:
        gaps, lost, usbbuf = gaps_ours(args)
        print(f"\n## Gaps under {args.load} parallel compiles, {args.gaps:.0f} s recorded\n")
        through = "the link client" if args.link_only else "the application"
        print(f"through {through} (usbbuf {usbbuf}): {gaps} gaps, {lost:.0f} ms")
        if not args.no_pipewire:
            gaps, lost = gaps_pipewire(args)
            print(f"PipeWire play -> null sink -> record, 240 frames: {gaps} gaps, {lost:.0f} ms")
    if args.no_footprint:
        return

    before_cpu = None
    if args.before:
        before = run_ours(args, hidden=True, host=args.before)
        before_cpu, _, _ = summary_ours(before, f"before: {args.before} + "
                                        + ("link client" if args.link_only else "vazez-app hide"))
    hidden = run_ours(args, hidden=True)
    title = ("host + link client (the streaming engine alone)" if args.link_only
             else "host + vazez-app hide (hidden, streaming, nothing touched)")
    ours_cpu, _, _ = summary_ours(hidden, title)
    if not args.no_visible and not args.link_only:
        visible = run_ours(args, hidden=False)
        _, app_cpu, _ = summary_ours(visible, "host + vazez-app, window shown and left alone")
        print(f"\nvisible window idle: application {app_cpu:.2f} % of one core (goal < 1 %)")
    if not args.no_pipewire:
        pw_cpu = summary_pipewire(run_pipewire(args))
        print(f"\nratio ({'host + link client' if args.link_only else 'host + hidden application'}) / (PipeWire daemon + pw-play): "
              f"{ours_cpu:.2f} / {pw_cpu:.2f} = {ours_cpu / pw_cpu:.2f} (goal <= 1.0)")
        if before_cpu is not None:
            print(f"before: {before_cpu:.2f} / {pw_cpu:.2f} = {before_cpu / pw_cpu:.2f}")


if __name__ == "__main__":
    main()
