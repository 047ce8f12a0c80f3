#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. the full build (driver, application, plug-ins, benchmarks) and its tests;
#   2. the Debian package of the driver side, installed into a scratch root and checked;
#   3. the driver and protocol again under address + undefined sanitizers;
#   4. a short libFuzzer run of the driver's request dispatch.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-${HOME:-/root}/.cache/headset-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# ccache hashes relative paths under the tree, so a clean clone reuses the cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

echo "== full build"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$jobs"
echo "== full tests"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# The Debian package of the driver side, from a JUCE-free build for /usr:
# unpacked into a scratch root, its programs and ALSA PCM run from there,
# lintian on it.
echo "== package"
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DHEADSET_AREAS="velorctl;alsa;efx" -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF \
  -DHEADSET_BUILD_TESTS=OFF -DHEADSET_BUILD_BENCH=OFF >/dev/null
cmake --build build/package -j"$jobs"
rm -rf build/package/packages
(cd build/package && cpack >/dev/null)
bash tests/package/check-installed-package.sh build/package

# The driver's components (test, tool and bench folders by name).
driver_areas="driver;driver-ks;headset;protocol;host;velorctl;driver-demo"

echo "== sanitizer build (driver and protocol)"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DHEADSET_SANITIZE=ON -DHEADSET_AREAS="$driver_areas" \
  -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz build"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DHEADSET_FUZZ=ON -DHEADSET_AREAS="$driver_areas" \
    -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF -DHEADSET_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs"
  echo "== fuzz run"
  bash scripts/fuzz.sh build/fuzz 30
fi

echo "all tests passed"
