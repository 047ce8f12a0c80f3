# What the package checks share, sourced by them; the functions use the
# script's `scratch` (a scratch folder) and `root` (where the package is
# unpacked). Each check counts into `passed` or `failed` and prints the output
# of a failed one.
passed=0
failed=0
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@" >"$scratch/last.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    sed 's/^/    /' "$scratch/last.log"
    return 1
  fi
}

executable() { [ -x "$root$1" ] && [ -f "$root$1" ]; }
present() { [ -f "$root$1" ]; }
# A manual page that man renders without a complaint.
page_renders() { [ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root$1" 2>&1 >/dev/null)" ]; }

# lintian on the .deb: no errors; its warnings are printed.
check_lintian() { # check_lintian DEB
  local deb=$1
  if command -v lintian >/dev/null 2>&1; then
    lintian_report() {
      lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges'
      return "${PIPESTATUS[0]}"
    }
    check "lintian: no errors" lintian_report && sed 's/^/lintian: /' "$scratch/last.log"
  else
    failed=$((failed + 1))
    echo "FAILED: lintian is not installed (scripts/install-deps.sh installs it)"
  fi
}
