#!/usr/bin/env bash
# Screenshots of vazez-app as a person meets it, in each language: the main
# window waiting for the headset, then each page after the software headset
# is plugged in, and the settings and about dialogs where the program has
# them. Runs the built program on the driver host in a private X server
# (Xvfb, 1280x800), drives it with xdotool and crops each shot to the main
# window.
#   bash scripts/app-screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]   (default build/release)
# Writes OUTPUT_FOLDER/<language>-<view>.png, language chinese or english,
# view waiting, volume, equaliser, surround, microphone, settings, about.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: app-screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]}
build=${2:-build/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)

if [ "${APP_SCREENSHOTS_INSIDE:-}" != 1 ]; then
  # JUCE's first window needs the window-manager atoms that a bare Xvfb
  # lacks; the build's small launcher creates them.
  APP_SCREENSHOTS_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    "$build/headset_x11_launcher" /bin/bash "$0" "$out" "$build"
fi

app=$build/vazez-app
host=$build/driver/host/brimvolta-velorcn
ctl=$build/tools/velorctl/velorctl
work=$(mktemp -d)
hostpid=
apppid=
cleanup() {
  for p in $apppid $hostpid; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_line() {   # file text seconds
  for _ in $(seq $(( $3 * 10 ))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "app-screenshots: no \"$2\" in $1:" >&2; cat "$1" >&2; return 1
}
visible_windows() { xdotool search --onlyvisible --name . 2>/dev/null | sort; }

shot() {   # name: the main window's area of the screen
  sleep 0.4   # let the last click paint
  xwd -root -silent | convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
  echo "  $out/$1.png"
}
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }

for language in chinese english; do
  number=1; [ "$language" = english ] && number=2
  round=$work/$language
  mkdir -p "$round/home" "$round/xdg" "$round/data/vazez-app/setting" "$round/run" "$round/state"
  chmod 700 "$round/xdg" "$round/run"
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<language>\r\n  <default>%s</default>\r\n</language>\r\n' \
    "$number" > "$round/data/vazez-app/setting/lang-set.xml"
  export HOME=$round/home XDG_RUNTIME_DIR=$round/xdg XDG_DATA_HOME=$round/data VELORCN_RUNTIME_DIR=$round/run

  "$host" --state-dir "$round/state" --runtime-dir "$round/run" >"$round/host.log" 2>&1 &
  hostpid=$!
  wait_for_line "$round/host.log" '^ready' 15
  "$ctl" unplug >/dev/null

  "$app" >"$round/app.log" 2>&1 &
  apppid=$!
  wait_for_line "$round/app.log" 'vazez-app: started' 60
  eval "$(xdotool search --name '^VELOR 7' getwindowgeometry --shell)"
  echo "$language:"
  shot "$language-waiting"

  "$ctl" replug >/dev/null
  wait_for_line "$round/app.log" 'connected' 15
  shot "$language-volume"
  click 65 $((80 + 195)); shot "$language-equaliser"
  click 65 $((80 + 325)); shot "$language-surround"
  click 65 $((80 + 455)); shot "$language-microphone"
  click 65 $((80 + 65))

  # The dialogs run modally over the window; the settings dialog closes by
  # the cross at its top right corner, the about dialog with the program.
  for dialog in settings:779 about:813; do
    before=$(visible_windows)
    click "${dialog#*:}" 15
    sleep 0.6
    opened=$(comm -13 <(echo "$before") <(visible_windows) | head -n 1)
    if [ -z "$opened" ]; then
      echo "  (no ${dialog%%:*} dialog in this build)"
      continue
    fi
    shot "$language-${dialog%%:*}"
    if [ "$dialog" = settings:779 ]; then
      eval "$(xdotool getwindowgeometry --shell "$opened" | sed 's/^/DIALOG_/')"
      xdotool mousemove --sync $((DIALOG_X + DIALOG_WIDTH - 14)) $((DIALOG_Y + 12)) click 1
      sleep 0.3
    fi
  done

  kill "$apppid"; wait "$apppid" || true; apppid=
  kill "$hostpid"; wait "$hostpid" || true; hostpid=
done
