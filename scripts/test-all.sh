#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. the full build (driver, application, plug-ins, benchmarks) and its tests;
#   2. the Debian package of the driver side, installed into a scratch root and checked;
#   3. the driver and protocol again under address + undefined sanitizers, and
#      the component plug-ins hosted many times under the same sanitizers;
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

# The three component plug-ins under the address and undefined-behaviour
# sanitizers, each bundle loaded, prepared, processed, saved, restored and
# unloaded many times as a third-party host does. Only the plug-ins' own code
# (their DSP, dsp/ and JUCE's VST3 client inside each bundle) is instrumented;
# the JUCE libraries and the host side are built as in the full build and
# come from the compiler cache.
echo "== sanitizer build (component plug-ins)"
cmake -S . -B build/asan-plugins -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEADSET_SANITIZE_PLUGINS=ON \
  -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_BENCH=OFF -DHEADSET_AREAS="plugin-hosting;eq2;manipulator;denoiser" >/dev/null
cmake --build build/asan-plugins -j"$jobs" --target component_bundle_hosting_tests
echo "== sanitizer tests (component plug-ins hosted)"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 HEADSET_HOSTING_ROUNDS=24 \
  ctest --test-dir build/asan-plugins -R component_bundle_hosting_tests --output-on-failure

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz build"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DHEADSET_FUZZ=ON -DHEADSET_AREAS="$driver_areas" \
    -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF -DHEADSET_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs"
  echo "== fuzz run"
  bash scripts/fuzz.sh build/fuzz 30
fi

echo "all tests passed"
