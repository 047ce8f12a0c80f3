#!/usr/bin/env bash
# Installs what training the de-noiser's learned model needs (Debian's
# PyTorch and NumPy, run by /usr/bin/python3). Not part of the build or the
# tests: the trained weights are committed; see plugins/denoiser/training.
set -euo pipefail

missing=()
for package in python3-torch python3-numpy; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
