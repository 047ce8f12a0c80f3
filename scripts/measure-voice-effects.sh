#!/usr/bin/env bash
# What every shipped voice effect does to a low and to a high voice: each
# effect of the build's effect library is played (efx measure, the graph as
# the application plays it) on one sentence spoken by espeak-ng in a low
# male and a high female voice at 48 kHz, 16 bits, and measured: pitch shift,
# band levels around the voice band, crest factor, latency.
#   bash scripts/measure-voice-effects.sh [BUILD_FOLDER]   (default build/release)
# Prints Markdown (the tables of docs/voice-effects.md) on standard output.
# Needs espeak-ng and sox; the build needs the targets efx, effect_library,
# manipulator_plugin_VST3 and headset_x11_launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/release}" && pwd)

if [ "${MEASURE_EFFECTS_INSIDE:-}" != 1 ]; then
  # The voice changer is a VST3 plug-in, and hosting one wants a display.
  MEASURE_EFFECTS_INSIDE=1 exec xvfb-run -a -s "-screen 0 640x480x24 -noreset" \
    "$build/headset_x11_launcher" /bin/bash "$0" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sentence="Please call me back this evening. The meeting moved to half past three, and we still need the numbers for the new headset."
# name  espeak-ng voice  pitch (0-99)
voices=("low en+m3 25" "high en+f4 70")

mapfile -t effects < <(cd "$build" && LC_ALL=C find effect -name '*.efx' | LC_ALL=C sort)
for entry in "${voices[@]}"; do
  read -r name voice pitch <<<"$entry"
  espeak-ng -v "$voice" -p "$pitch" -s 150 -w "$work/$name-22k.wav" "$sentence"
  # No dither: the same recording, bit for bit, on every run.
  sox -D "$work/$name-22k.wav" -r 48000 -b 16 "$work/$name.wav"
  echo "### The $name voice (espeak-ng $voice, pitch $pitch)"
  echo
  (cd "$build" && ./efx measure "$work/$name.wav" "${effects[@]}")
  echo
done
