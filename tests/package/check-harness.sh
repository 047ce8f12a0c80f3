# What the package checks share, sourced by them. open_package makes the
# scratch folder (`scratch`) and unpacks the package into `root`; a program
# a check leaves running in `child_pid` is ended at exit, and the scratch
# folder removed. Each check counts into `passed` or `failed` and prints the
# output of a failed one.
child_pid=""
close_package() {
  [ -n "$child_pid" ] && kill "$child_pid" 2>/dev/null && wait "$child_pid" 2>/dev/null
  rm -rf "$scratch"
}
open_package() { # open_package BUILD_DIR PACKAGE_NAME
  deb=$(ls "$1"/packages/"$2"_*.deb 2>/dev/null | head -n 1)
  if [ -z "$deb" ]; then
    echo "no $2 package in $1/packages (run cpack for it there first)" >&2
    # Registered with ctest (tier "package"), a package not made yet is a
    # skipped test (ctest's SKIP_RETURN_CODE), not a failure.
    [ -n "${HEADSET_PACKAGE_MISSING_SKIPS:-}" ] && exit 77
    exit 1
  fi
  scratch=$(mktemp -d)
  trap close_package EXIT
  root=$scratch/root
  dpkg -x "$deb" "$root"
}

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
