#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   1. the full build (driver, application, plug-ins, benchmarks) and its tests,
#      among them the effect files' fuzz target over its seeds and 4000 edited
#      inputs (graph_document_mutations; no second JUCE build for it);
#   2. the Debian packages of the driver side and of the application, installed
#      into a scratch root and checked;
#   3. the driver, the protocol and the application's JUCE-free parts (platform
#      layer, driver link, upmix engine) again under address + undefined
#      behaviour sanitizers, and the component plug-ins hosted many times under
#      the same sanitizers;
#   4. the threaded code (driver core and software headset, host, platform
#      layer, driver link) under the thread sanitizer;
#   5. short libFuzzer runs of the driver's request dispatch, the host's
#      datagrams and the effect files' load path.
# The stages run one after another: each build already uses every core.
# The sanitizer builds instrument our code only; the JUCE libraries they link
# are compiled exactly as in stage 1 and come from ccache.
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
# Every tier but "package": the packages are made and checked below.
ctest --test-dir build/release --output-on-failure -j"$jobs" -LE package

# The Debian package of the driver side, from a JUCE-free build for /usr:
# unpacked into a scratch root, its programs and ALSA PCM run from there,
# lintian on it.
echo "== package"
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DHEADSET_AREAS="velorctl;alsa;pipewire;efx" -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF \
  -DHEADSET_BUILD_TESTS=OFF -DHEADSET_BUILD_BENCH=OFF >/dev/null
cmake --build build/package -j"$jobs"
rm -rf build/package/packages
(cd build/package && cpack >/dev/null)
bash tests/package/check-installed-package.sh build/package
# The application's package, from the full build (install paths are relative
# to the prefix, so CPack's /usr needs no build of its own).
echo "== application package"
rm -rf build/release/packages
(cd build/release && cpack -G DEB -D CPACK_COMPONENTS_ALL=app -D CPACK_PACKAGING_INSTALL_PREFIX=/usr >/dev/null)
bash tests/package/check-app-package.sh build/release

# The driver's components (test, tool and bench folders by name).
driver_areas="driver;driver-ks;headset;protocol;host;velorctl;driver-demo"
# The application's JUCE-free parts (app/ folders and their test folders).
app_plain_areas="platform;driverlink;engine;upmix"
# The threaded parts for the thread sanitizer: the driver core with the
# software headset and the host, the platform layer and the driver link.
tsan_areas="driver;headset;protocol;host;velorctl;platform;driverlink"

echo "== address + undefined sanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DHEADSET_SANITIZE=ON -DHEADSET_AREAS="$driver_areas;$app_plain_areas" \
  -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
echo "== address + undefined sanitizer tests"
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

echo "== thread sanitizer build"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEADSET_TSAN=ON -DHEADSET_AREAS="$tsan_areas" \
  -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs"
echo "== thread sanitizer tests"
# Every instrumented process writes its reports to a file of its own here
# (the tests start the host, velorctl and each other's programs as child
# processes, whose output a test does not always show); the first report
# ends that process. Any report fails the stage. Deliberate races are
# annotated in the code; what cannot be (inside libraries we do not build)
# is listed in cmake/tsan-suppressions.txt.
tsan_reports="$root/build/tsan/reports"
rm -rf "$tsan_reports"
mkdir -p "$tsan_reports"
tsan_status=0
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/cmake/tsan-suppressions.txt log_path=$tsan_reports/report"
# The engine against the real host in real time runs alone: instrumented and
# beside another test, it misses the link's deadlines and its latency checks fail.
ctest --test-dir build/tsan --output-on-failure -j"$jobs" -E '^RealHost' || tsan_status=$?
ctest --test-dir build/tsan --output-on-failure -R '^RealHost' || tsan_status=$?
unset TSAN_OPTIONS
if compgen -G "$tsan_reports/report.*" >/dev/null; then
  cat "$tsan_reports"/report.*
  echo "thread sanitizer reports above"
  tsan_status=1
fi
[ "$tsan_status" -eq 0 ]

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz build"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DHEADSET_FUZZ=ON -DHEADSET_AREAS="$driver_areas" \
    -DHEADSET_BUILD_APP=OFF -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF -DHEADSET_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs"
  echo "== fuzz run"
  bash scripts/fuzz.sh build/fuzz 30

  # The effect files' load path, coverage-guided: clang instruments the
  # engine (address + undefined sanitizers too) and links the JUCE library
  # of the full build, so JUCE is not compiled again; hence the same build
  # type as stage 1.
  echo "== fuzz build (effect files)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz-graph -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHEADSET_FUZZ=ON \
    -DHEADSET_AREAS="engine;components;internalformat;wrappers;graph" \
    -DHEADSET_JUCE_LIBRARY="$root/build/release/libheadset_juce.a" \
    -DHEADSET_BUILD_DRIVER=OFF -DHEADSET_BUILD_PLUGINS=OFF -DHEADSET_BUILD_BENCH=OFF -DHEADSET_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz-graph -j"$jobs" --target graph_document_fuzzer
  echo "== fuzz run (effect files)"
  bash scripts/fuzz.sh build/fuzz-graph 60
fi

echo "all tests passed"
