#!/usr/bin/env bash
# The main job: installs what is needed, builds the driver host and velorctl,
# starts the host on the software headset (a tone on its microphone, the
# headphones written to a WAV file) and shows what it does: the device, its
# state and mixer, a short recording from the microphone, that recording
# played back to the headphones, a setting changed, and a clean shutdown.
# Then the application on the software headset: on a desktop its window opens
# (Ctrl+C here quits it and stops the host); without a display it runs in a
# private X server and a screenshot of each page goes to build/run-output/.
#   bash scripts/run.sh [--headset k1|k2|k2b|k2c|k3|k4|other|single]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/root}/.cache/headset-ccache}"
export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target brimvolta-velorcn velorctl
# The application with its data folders and component plug-ins.
app_targets=(vazez-app plugin-scanner image_files setting_files effect_library headset_x11_launcher)
for plugin in eq2_plugin_VST3 manipulator_plugin_VST3 denoiser_plugin_VST3; do
  if cmake --build build/release --target help | grep -q "^\.\.\. $plugin\$"; then app_targets+=("$plugin"); fi
done
cmake --build build/release -j"$(nproc)" --target "${app_targets[@]}"

host=build/release/driver/host/brimvolta-velorcn
ctl=build/release/tools/velorctl/velorctl
work=$(mktemp -d)
# The host's pid is known only once it runs; the trap may fire before that.
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/state"
chmod 700 "$work/run"

"$host" --state-dir "$work/state" --runtime-dir "$work/run" --mic sine:440:-12 \
  --headphones "wav:$work/headphones.wav" "$@" >"$work/host.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/host.log" && break; sleep 0.1; done
cat "$work/host.log"

step() { echo; echo "\$ velorctl $*"; "$ctl" --runtime-dir "$work/run" "$@"; }
step devices
step state
step mixer
step record "$work/mic.wav" --seconds 2
step play "$work/mic.wav"
step set volume recmain 120
step set monitor 1
step mixer

app=build/release/vazez-app
if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo; echo "\$ vazez-app   (the window opens; Ctrl+C here quits it and stops the host)"
  VELORCN_RUNTIME_DIR="$work/run" "$app" &
  apppid=$!
  trap 'kill -INT "$apppid" 2>/dev/null || true' INT
  wait "$apppid" || true
  wait "$apppid" 2>/dev/null || true
  trap - INT
else
  echo; echo "no display: the application runs in a private X server; screenshots of each page:"
  bash scripts/app-screenshots.sh build/run-output build/release
fi

echo; echo "stopping the host (system shutdown: settings saved)"
kill -TERM "$pid" 2>/dev/null || true; wait "$pid" || true; pid=
cat "$work/host.log" | tail -n +2
ls -l "$work"/*.wav
