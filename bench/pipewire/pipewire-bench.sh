#!/usr/bin/env bash
# The headset under PipeWire, measured side by side with PipeWire's own null
# sink in the same run (same machine, same load):
#   - round trip on the headset's clock: the host's microphone sends an
#     impulse every 200 ms, pw-loopback carries the source to the sink, the
#     host's probe finds each impulse in the headphones (frames at 48 kHz);
#   - playback gaps: pw-play of a 3 s 440 Hz tone into the headset's sink
#     (the headphones recorded by the host) and into a PipeWire null sink
#     (its monitor recorded by pw-record); a gap is 8 or more samples in a
#     row at silence inside the tone.
# Each at PipeWire's default quantum and at a forced small one.
#
#   bench/pipewire/pipewire-bench.sh BUILD_DIR [QUANTUM ...]   (default: 0 256; 0 = PipeWire's choice)
set -uo pipefail
build=$(realpath "${1:?usage: pipewire-bench.sh BUILD_DIR [QUANTUM ...]}")
shift
quanta=("$@")
[ ${#quanta[@]} -gt 0 ] || quanta=(0 256)
for program in "$build/driver/host/brimvolta-velorcn" "$build/linux/pipewire/velorcn-pipewire"; do
  [ -x "$program" ] || { echo "pipewire-bench: $program is not built" >&2; exit 2; }
done
work=$(mktemp -d /tmp/pwbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440 vol 0.5

# Gaps inside the tone of a WAV file: "gaps N (F frames)".
gaps() {
  sox "$1" -t dat -c 1 - 2>/dev/null | awk '
    /^;/ { next }
    { v = $2 < 0 ? -$2 : $2; quiet = v * 32768 <= 64
      if (!quiet) { if (started && run >= 8) { n++; lost += run } started = 1; run = 0 } else if (started) run++ }
    END { printf "gaps %d (%d frames)", n, lost }'
}

# One PipeWire session on a private bus and runtime folder; $1 names what
# runs inside it (a function of session.sh below).
cat >"$work/session.sh" <<'SESSION'
set -u
what=$1 quantum=$2 build=$3 work=$4
sink=velorcn_output.USB_VID_3A7E_PID_4B03_K300000001
source=velorcn_input.USB_VID_3A7E_PID_4B03_K300000001
until_true() { local i; for i in $(seq 150); do "$@" && return 0; sleep 0.1; done; return 1; }
running() { pactl list short sinks | grep "$sink" | grep -q RUNNING; }
listed() { pactl list short sinks | grep -q "$sink"; }
pipewire >"$work/pipewire.log" 2>&1 &
pids=$!
until_true test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber >"$work/wireplumber.log" 2>&1 &
pids="$! $pids"
pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
pids="$! $pids"
until_true test -S "$XDG_RUNTIME_DIR/pulse/native"
pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null
case $what in
round-trip)
  "$build/driver/host/brimvolta-velorcn" --state-dir "$work/state" --mic impulse:200 --headphones probe \
    --probe-after 4000 >"$work/host.log" 2>&1 &
  host=$!
  "$build/linux/pipewire/velorcn-pipewire" >"$work/bridge.log" 2>&1 &
  bridge=$!
  until_true listed
  pw-loopback --capture "$source" --playback "$sink" >/dev/null 2>&1 &
  loop=$!
  until_true running
  sleep 6 # the stream's length: impulses from 4 s after the host's start on
  kill -TERM "$host"; wait "$host"
  kill -TERM "$loop" "$bridge"; wait "$loop" "$bridge"
  sed -n 's/^latency probe: //p' "$work/host.log"
  ;;
headset-gaps)
  "$build/driver/host/brimvolta-velorcn" --state-dir "$work/state" --headphones "wav:$work/phones.wav" \
    >"$work/host.log" 2>&1 &
  host=$!
  "$build/linux/pipewire/velorcn-pipewire" >"$work/bridge.log" 2>&1 &
  bridge=$!
  until_true listed
  pw-play --target "$sink" "$work/tone.wav"
  kill -TERM "$host" "$bridge"; wait "$host" "$bridge"
  ;;
null-gaps)
  pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=bench_null media.class=Audio/Sink
    audio.channels=2 audio.position=[FL FR] audio.rate=48000 object.linger=true }' >/dev/null
  until_true bash -c 'pactl list short sinks | grep -q bench_null'
  pw-record --target bench_null -P '{ stream.capture.sink=true }' "$work/null.wav" &
  recorder=$!
  sleep 0.5 # the recorder linked before the tone starts
  pw-play --target bench_null "$work/tone.wav"
  sleep 0.3
  kill -INT "$recorder"; wait "$recorder"
  ;;
esac
kill -TERM $pids; wait
SESSION

session() { # session WHAT QUANTUM
  rm -rf "$work/run" "$work/state"
  mkdir -m 700 "$work/run"
  XDG_RUNTIME_DIR=$work/run VELORCN_RUNTIME_DIR=$work/run XDG_STATE_HOME=$work/state-home \
    XDG_CONFIG_HOME=$work/config-home \
    ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$build/linux/alsa/velorcn-build.conf \
    dbus-run-session -- bash "$work/session.sh" "$1" "$2" "$build" "$work" 2>/dev/null
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| quantum | round trip (probe) | gaps, headset sink | gaps, PipeWire null sink |\n|---|---|---|---|\n'
for q in "${quanta[@]}"; do
  trip=$(session round-trip "$q")
  session headset-gaps "$q"
  headset=$(gaps "$work/phones.wav")
  session null-gaps "$q"
  null=$(gaps "$work/null.wav")
  printf '| %s | %s | %s | %s |\n' "$([ "$q" = 0 ] && echo default || echo "$q")" "$trip" "$headset" "$null"
done
