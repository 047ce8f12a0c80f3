#!/usr/bin/env bash
# The application's Debian package as a user gets it: unpacked into a scratch
# root with dpkg -x, its files in place, the desktop entry valid, the
# commands in bin finding the application folder from where they are
# installed, the installed application started under Xvfb on its installed
# data (writing nothing into the installation), and lintian on the .deb.
#
#   check-app-package.sh BUILD_DIR     (after cpack of the app component in BUILD_DIR)
set -uo pipefail

build=${1:?usage: check-app-package.sh BUILD_DIR}
source "$(dirname "$0")/check-harness.sh"
open_package "$build" vazez-app
app=/usr/lib/vazez-app

# ---- contents -------------------------------------------------------------
for program in /usr/bin/vazez-app /usr/bin/efx $app/vazez-app $app/efx $app/plugin-scanner; do
  check "program $program" executable "$program"
done
for file in $app/imgs/icon/logo30x30.png $app/imgs/bk/win-bk.png $app/imgs/left/vol-normal.png \
  $app/setting/lang.xml $app/setting/lang-set.xml $app/setting/eq.xml $app/setting/eqk1.xml \
  $app/setting/eqk4.xml $app/setting/effect.key $app/effect/default.efx \
  /usr/share/applications/vazez-app.desktop /usr/share/icons/hicolor/48x48/apps/vazez-app.png \
  /usr/share/icons/hicolor/22x22/apps/vazez-app.png \
  /usr/share/icons/hicolor/256x256/apps/vazez-app.png /usr/share/doc/vazez-app/copyright \
  /usr/share/man/man1/vazez-app.1.gz /usr/share/man/man1/efx.1.gz; do
  check "file $file" present "$file"
done
check "the component plug-ins" bash -c "ls '$root$app/comps' | grep -q ."
check "the plug-in folder" test -d "$root$app/vst"
check "depends on the driver package" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'brimvolta-velorcn'"
# The tray icon's StatusNotifierItem links sd-bus; dpkg-shlibdeps finds it.
check "libsystemd0 among the dependencies" bash -c "dpkg-deb -f '$deb' Depends | grep -q libsystemd0"
check "desktop entry valid" desktop-file-validate "$root/usr/share/applications/vazez-app.desktop"
check "desktop entry starts the command in bin" \
  bash -c "grep -qx 'Exec=vazez-app' '$root/usr/share/applications/vazez-app.desktop' && grep -qx 'Icon=vazez-app' '$root/usr/share/applications/vazez-app.desktop'"
for page in vazez-app efx; do
  check "manual page $page renders" page_renders "/usr/share/man/man1/$page.1.gz"
done

# ---- the installed programs -----------------------------------------------
home=$scratch/home
mkdir -p "$home" "$scratch/xdg-run"
chmod 700 "$scratch/xdg-run"
as_user() {
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
    XDG_RUNTIME_DIR=$scratch/xdg-run VELORCN_RUNTIME_DIR=$scratch/xdg-run "$@"
}
stamp=$scratch/stamp
touch "$stamp"

# efx from bin reads the key and the effects of the installed folder.
check "efx from bin shows a shipped effect" as_user "$root/usr/bin/efx" show "$root$app/effect/default.efx"

# The application from bin, without a headset: its window opens at its
# size with the installed data; it is then closed.
app_window() {
  local display
  display=$(find_free_display) || return 1
  Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  local xvfb=$!
  local status=1
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
  DISPLAY=":$display" as_user "$root/usr/bin/vazez-app" >"$scratch/app.log" 2>&1 &
  child_pid=$!
  # A safety net only: xdotool returns as soon as the window is mapped. The
  # X server is the check's own, so the program's title finds its window.
  local window
  window=$(DISPLAY=":$display" timeout 60 xdotool search --sync --onlyvisible --name '^VELOR' 2>/dev/null | head -n 1)
  if [ -n "$window" ]; then
    DISPLAY=":$display" xdotool getwindowgeometry "$window"
    DISPLAY=":$display" import -window root "$build/packages/installed-app.png" 2>/dev/null
    # The content's 900 x 620, with or without the window's 1-pixel border.
    DISPLAY=":$display" xdotool getwindowgeometry "$window" | grep -Eq 'Geometry: (900x620|902x622)$' && status=0
  else
    echo "no window"; cat "$scratch/app.log"
  fi
  kill "$child_pid" 2>/dev/null
  wait "$child_pid" 2>/dev/null
  child_pid=""
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  return $status
}
find_free_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { echo "$n"; return 0; }
  done
  return 1
}
check "the installed application opens its 900 x 620 window" app_window
check "nothing was written into the installation" \
  bash -c "[ -z \"\$(find '$root/usr' -newer '$stamp' -print -quit)\" ] || { find '$root/usr' -newer '$stamp'; exit 1; }"

# ---- lintian --------------------------------------------------------------
check_lintian "$deb"

echo "application package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
