#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Runs as root, or as another user through sudo. Skips apt entirely when
# everything is present already.
set -euo pipefail

packages=(
  # compilers and build tools (clang for the fuzz build; its sanitizer
  # runtime is added below, in the version of the installed clang)
  build-essential cmake ccache pkg-config clang
  # the layout of the sources (scripts/format.sh)
  clang-format
  # tests and benchmarks
  libgtest-dev libbenchmark-dev valgrind
  # JUCE and the system headers its modules compile against
  juce-modules-source libasound2-dev libfreetype-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
  # real pointer and key events in GUI tests (X test extension); tray hosts
  # for the tray icon's tests (wmsystemtray draws with the fixed font); gio
  # reads autostart entries back
  libxtst-dev trayer wmsystemtray xfonts-base libglib2.0-bin
  # the tray icon's StatusNotifierItem speaks D-Bus through sd-bus; its tests
  # run a private session bus and Xfce's and LXQt's panels, which show such items
  libsystemd-dev dbus-daemon xfce4-panel lxqt-panel
  # GUI and plug-in hosting tests in a private X server; screenshots; the CJK font
  xvfb xauth x11-apps imagemagick fonts-wqy-microhei
  # the application driven as a whole program in its tests and screenshot script;
  # a window manager and xprop for its minimised state
  xdotool openbox x11-utils
  # benchmark references (FFT, de-noiser) and speech material for the de-noiser
  libfftw3-dev libspeexdsp-dev espeak-ng sox
  # the ALSA tools the ALSA plug-in's tests run (aplay, arecord)
  alsa-utils
  # the PipeWire bridge (libpipewire) and its tests against a real PipeWire
  # session: the daemon, its session manager, the PulseAudio server and
  # their clients (pw-cli, pw-play, pw-record, wpctl, pactl, paplay, parecord)
  libpipewire-0.3-dev pipewire pipewire-bin wireplumber pipewire-pulse pulseaudio-utils libspa-0.2-modules dbus
  # an LV2 plug-in collection as Linux users install it, hosted by the effect graph's tests
  swh-lv2
  # the footprint benchmark: strace counts system calls (PipeWire, its peer,
  # is installed for the bridge above)
  strace
  # the Debian packages: CPack's dependency scan (file, dpkg-shlibdeps), its
  # checker, man to render the manual pages, systemd-analyze for the unit,
  # the desktop entry's checker
  file dpkg-dev lintian man-db systemd desktop-file-utils
)

# Root runs apt itself; another user goes through sudo (asked for only when
# something is missing).
as_root=()
become_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages, not running as root and sudo is not installed; run this as root" >&2
    exit 1
  fi
  as_root=(sudo)
}

updated=false
apt_update_once() {
  [ "$updated" = true ] && return 0
  become_root
  "${as_root[@]}" apt-get update -qq
  updated=true
}

apt_install() {
  echo "installing: $*"
  apt_update_once
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  apt_install "${missing[@]}"
fi

# The sanitizer and fuzzer runtime of the clang that is installed. Debian
# packages it per clang version (libclang-rt-14-dev on bookworm,
# libclang-rt-19-dev on trixie); older releases ship it inside clang's own
# packages. Nothing to do when clang finds its fuzzer library already.
if command -v clang >/dev/null 2>&1 && ! ls "$(clang --print-runtime-dir 2>/dev/null)"/libclang_rt.fuzzer* >/dev/null 2>&1; then
  clang_major=$(clang -dumpversion | cut -d. -f1)
  apt_update_once
  apt_install "libclang-rt-${clang_major}-dev"
fi
