#!/usr/bin/env bash
# Lays out the C and C++ sources with the .clang-format at the root.
#
#   scripts/format.sh              every tracked source, in place
#   scripts/format.sh --check      changes nothing; lists the files that would
#                                  change and how many lines, exit 1 if any
#   scripts/format.sh FILE...      only these files, in place
#
# Generated sources (any generated/ folder) are left as their generator
# writes them.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi

if (( $# )); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.c' '*.cpp' | grep -v '/generated/')
fi

if (( ! check )); then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

changed_files=0
changed_lines=0
for f in "${files[@]}"; do
  n=$(clang-format --style=file "$f" | diff "$f" - | grep -c '^[<>]' || true)
  if (( n > 0 )); then
    echo "$f: $n lines"
    changed_files=$((changed_files + 1))
    changed_lines=$((changed_lines + n))
  fi
done
echo "format.sh: $changed_files of ${#files[@]} files would change ($changed_lines diff lines)"
(( changed_files == 0 ))
