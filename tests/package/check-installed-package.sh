#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a scratch root with
# dpkg -x, its programs run from there against private runtime and state
# folders, the ALSA PCM played and recorded through the installed module,
# and lintian on the .deb.
#
#   check-installed-package.sh BUILD_DIR     (after cpack in BUILD_DIR)
set -uo pipefail

build=${1:?usage: check-installed-package.sh BUILD_DIR}
source "$(dirname "$0")/check-harness.sh"
open_package "$build" brimvolta-velorcn
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
module=/usr/lib/$multiarch/alsa-lib/libasound_module_pcm_velorcn.so
snippet=/etc/alsa/conf.d/50-velorcn.conf
unit=/usr/lib/systemd/user/brimvolta-velorcn.service
bridge_unit=/usr/lib/systemd/user/velorcn-pipewire.service

# ---- contents -------------------------------------------------------------
for program in /usr/bin/brimvolta-velorcn /usr/bin/velorctl /usr/bin/velorcn-pipewire; do
  check "program $program" executable "$program"
  check "manual page of $program" present "/usr/share/man/man1/$(basename "$program").1.gz"
done
for file in "$module" "$snippet" "$unit" "$bridge_unit" /usr/share/doc/brimvolta-velorcn/copyright; do
  check "file $file" present "$file"
done
check "conffiles name the ALSA snippet" bash -c "dpkg-deb --ctrl-tarfile '$deb' | tar -xO ./conffiles | grep -qx '$snippet'"
check "libasound among the dependencies" bash -c "dpkg-deb -f '$deb' Depends | grep -q libasound2"
check "libpipewire among the dependencies" bash -c "dpkg-deb -f '$deb' Depends | grep -q libpipewire-0.3-0"
for page in brimvolta-velorcn velorctl velorcn-pipewire; do
  check "manual page $page renders" page_renders "/usr/share/man/man1/$page.1.gz"
done

# The snippet and the unit name installed files by their full paths.
snippet_module=$(sed -n 's/^[[:space:]]*lib "\(.*\)"/\1/p' "$root$snippet")
check "snippet loads the packaged module" test "$snippet_module" = "$module"
unit_program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root$unit")
check "unit runs the packaged host" executable "$unit_program"
check "unit restarts on failure and is wanted at login" \
  bash -c "grep -qx 'Restart=on-failure' '$root$unit' && grep -qx 'WantedBy=default.target' '$root$unit'"
bridge_program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root$bridge_unit")
check "bridge unit runs the packaged bridge" executable "$bridge_program"
check "bridge unit comes with the host's and goes with PipeWire" \
  bash -c "grep -qx 'WantedBy=brimvolta-velorcn.service' '$root$bridge_unit' && grep -qx 'PartOf=pipewire.service' '$root$bridge_unit' && grep -qx 'Restart=on-failure' '$root$bridge_unit'"
# systemd's own reading of a unit, its ExecStart moved under the scratch
# root; verify exits 0 on a directive it ignores, so any word fails.
unit_verifies() { # unit_verifies UNIT_PATH
  mkdir -p "$scratch/units" "$scratch/xdg-run"
  local copy
  copy=$scratch/units/$(basename "$1")
  sed "s|^ExecStart=|ExecStart=$root|" "$root$1" >"$copy"
  local said
  said=$(XDG_RUNTIME_DIR=$scratch/xdg-run systemd-analyze verify --user --man=no "$copy" 2>&1) ||
    { echo "$said"; return 1; }
  [ -z "$said" ] || { echo "$said"; return 1; }
}
check "systemd reads the unit without a complaint" unit_verifies "$unit"
check "systemd reads the bridge unit without a complaint" unit_verifies "$bridge_unit"

# ---- maintainer scripts ---------------------------------------------------
# Run as dpkg would, against the scratch root (DPKG_ROOT): the unit is
# enabled for every user's login on a first installation, stays disabled
# on an upgrade once someone disabled it, and goes with the package.
control=$scratch/control
mkdir -p "$control"
dpkg-deb -e "$deb" "$control"
login_link=$root/etc/systemd/user/default.target.wants/brimvolta-velorcn.service
bridge_link=$root/etc/systemd/user/brimvolta-velorcn.service.wants/velorcn-pipewire.service
maintscript() { # maintscript SCRIPT ARGS...
  local script=$1
  shift
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=brimvolta-velorcn DPKG_MAINTSCRIPT_NAME=$script \
    sh "$control/$script" "$@"
}
enabled() { [ -L "$login_link" ] && [ -L "$bridge_link" ]; }
disabled() { [ ! -e "$login_link" ] && [ ! -L "$login_link" ] && [ ! -e "$bridge_link" ] && [ ! -L "$bridge_link" ]; }
someone_disables() {
  DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=brimvolta-velorcn \
    deb-systemd-helper --user disable brimvolta-velorcn.service velorcn-pipewire.service
}
first_installation() { maintscript postinst configure && enabled; }
upgrade_of_enabled() { maintscript postinst configure 0.0.9-1 && enabled; }
upgrade_of_disabled() { someone_disables && maintscript postinst configure 0.0.9-1 && disabled; }
removal() { maintscript postinst configure && enabled && maintscript postrm remove && disabled; }
check "first installation enables the units" first_installation
check "an upgrade keeps it enabled" upgrade_of_enabled
check "an upgrade keeps it disabled once disabled" upgrade_of_disabled
check "removal takes the login link away" removal
rm -rf "$root/etc/systemd" "$root/var"

# ---- the installed programs -----------------------------------------------
runtime=$scratch/run
state=$scratch/state
mkdir -p "$runtime" "$state"
export VELORCN_RUNTIME_DIR=$runtime

# Starts the installed host and returns once it says it serves (or ended).
start_host() {
  mkfifo "$scratch/host.out"
  "$root/usr/bin/brimvolta-velorcn" --state-dir "$state" --runtime-dir "$runtime" "$@" \
    >"$scratch/host.out" 2>"$scratch/host.err" &
  child_pid=$!
  exec 3<"$scratch/host.out"
  local line=""
  read -r -t 30 line <&3  # a safety net only: the host says when it serves
  rm -f "$scratch/host.out"
  [[ $line == ready:* ]]
}
# SIGTERM, as systemd stops the unit; the host exits 0 after saving.
stop_host() {
  kill -TERM "$child_pid"
  wait "$child_pid"
  local status=$?
  child_pid=""
  cat <&3 >/dev/null
  exec 3<&-
  return $status
}

ctl() { "$root/usr/bin/velorctl" "$@"; }
alsa() { ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$scratch/velorcn.conf "$@"; }
# libasound reads the snippet as installed, with its module path under the
# scratch root instead of /.
sed "s|\"$module\"|\"$root$module\"|" "$root$snippet" >"$scratch/velorcn.conf"

# Peak of a 16-bit WAV file's samples, from sox.
peak() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }'; }
louder_than() { awk -v p="$(peak "$1")" -v min="$2" 'BEGIN { exit !(p > min) }'; }

sox -n -r 48000 -c 2 -b 16 "$scratch/tone.wav" synth 0.5 sine 1000 vol 0.5

# The microphone's tone (-40 dBFS, peak 0.01) stays far below the played
# one (peak 0.5), so the headphones' level proves the playback even where
# the mixer monitors the microphone.
check "host starts from the package" start_host --mic sine:440:-40 --headphones "wav:$scratch/headphones.wav"
check "velorctl lists the device" bash -c "'$root/usr/bin/velorctl' devices | grep -q ."
# usbbuf starts at 5.
check "velorctl changes a setting" ctl set usbbuf 4
check "aplay through the installed velorcn" alsa aplay -q -D velorcn "$scratch/tone.wav"
check "arecord through the installed velorcn" \
  alsa arecord -q -D velorcn -f S16_LE -c 2 -r 48000 -s 24000 "$scratch/recorded.wav"
check "SIGTERM ends the host with status 0" stop_host
check "the microphone tone was recorded" louder_than "$scratch/recorded.wav" 0.005
check "the tone played in the headphones" louder_than "$scratch/headphones.wav" 0.1

# The setting survives the restart: it was written at SIGTERM.
check "host starts again on the same state" start_host
check "the setting was saved at shutdown" bash -c "'$root/usr/bin/velorctl' state | grep -qx 'usbbuf 4'"
check "second SIGTERM ends the host with status 0" stop_host

# Without a host the ALSA PCM refuses to open, saying why.
check "no host: aplay fails with a reason" \
  bash -c "! ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:'$scratch/velorcn.conf' aplay -q -D velorcn '$scratch/tone.wav' 2>'$scratch/nohost.err' && grep -q 'is it running' '$scratch/nohost.err'"

# ---- the PipeWire bridge --------------------------------------------------
# As after a login: a user's PipeWire of its own (private session bus and
# runtime folder, where the installed host publishes too), the installed
# host and bridge, nobody creating a node. The headset must appear as a
# sink and a source named after it and go with the host.
cat >"$scratch/pipewire-session.sh" <<'SESSION'
set -u
root=$1
until_true() { # until_true COMMAND...: the state PipeWire reaches in its own time; 15 s at most
  local i
  for i in $(seq 150); do "$@" && return 0; sleep 0.1; done
  return 1
}
listed() { pactl list short sinks | grep -q velorcn_output. && pactl list short sources | grep -q velorcn_input.; }
gone() { ! pactl list short sinks | grep -q velorcn_output. && ! pactl list short sources | grep -q velorcn_input.; }
pipewire >"$XDG_RUNTIME_DIR/../pipewire.log" 2>&1 &
pids=$!
until_true test -S "$XDG_RUNTIME_DIR/pipewire-0" || { echo "pipewire did not start"; exit 1; }
wireplumber >"$XDG_RUNTIME_DIR/../wireplumber.log" 2>&1 &
pids="$! $pids"
pipewire-pulse >"$XDG_RUNTIME_DIR/../pipewire-pulse.log" 2>&1 &
pids="$! $pids"
"$root/usr/bin/velorcn-pipewire" >"$XDG_RUNTIME_DIR/../bridge.log" 2>&1 &
bridge=$!
"$root/usr/bin/brimvolta-velorcn" --state-dir "$XDG_RUNTIME_DIR/../state" >"$XDG_RUNTIME_DIR/../host.log" 2>&1 &
host=$!
status=0
until_true listed || { echo "no sink and source appeared"; cat "$XDG_RUNTIME_DIR/../bridge.log"; status=1; }
pactl list sinks | grep -q 'Description: K3 USB Gaming Headset' || { echo "the sink is not named after the headset"; status=1; }
kill -TERM "$host"; wait "$host"
until_true gone || { echo "the nodes stayed after the host stopped"; status=1; }
kill -TERM "$bridge"; wait "$bridge" || { echo "the bridge did not end cleanly"; status=1; }
kill -TERM $pids; wait
exit $status
SESSION
bridge_session() {
  local home=$scratch/pipewire-home
  mkdir -p "$home/run" "$home/state"
  chmod 700 "$home/run"
  XDG_RUNTIME_DIR=$home/run VELORCN_RUNTIME_DIR=$home/run XDG_STATE_HOME=$home/state-home \
    XDG_CONFIG_HOME=$home/config-home ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$scratch/velorcn.conf \
    dbus-run-session -- bash "$scratch/pipewire-session.sh" "$root" 2>&1 | grep -v 'fd limit'
  return "${PIPESTATUS[0]}"
}
check "the installed bridge makes the headset a PipeWire sink and source, gone with the host" bridge_session

# ---- lintian --------------------------------------------------------------
check_lintian "$deb"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
