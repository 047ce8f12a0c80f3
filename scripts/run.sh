#!/usr/bin/env bash
# The main job: installs what is needed, builds the driver and runs it on the
# software headset in real time for a few seconds (extra arguments go to
# driver-demo, e.g. --headset k1 --seconds 10 --headphones out.wav).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/headset-ccache}"
export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=1
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target driver-demo
exec build/release/tools/driver-demo/driver-demo "$@"
