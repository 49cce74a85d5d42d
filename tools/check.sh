#!/usr/bin/env bash
# R CMD check --no-manual of the built tarball, compiled with -Wall -Wextra
# -pedantic -Wshadow (tools/warnings.mk) so that a compiler warning becomes a
# check warning. Fails on any error, warning or note.
#
# Usage: tools/check.sh WORK_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
R=${R:-R}

rm -rf "$work/brindle.Rcheck" "$work"/brindle_*.tar.gz
cd "$work"
"$R" CMD build --no-manual "$root"
# The installed library is stripped of its debug information (R's own
# switch for it, with a command that keeps the symbols the check reads), so
# that the package's size is that of its code: compiled with R's -g, the
# debug information alone is more than the 5 MB that the check allows.
MAKEFLAGS=${MAKEFLAGS:--j2} R_MAKEVARS_USER="$root/tools/warnings.mk" \
  _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB="strip --strip-debug" \
  "$R" CMD check --no-manual brindle_*.tar.gz || true

log=$work/brindle.Rcheck/00check.log
[[ -f $log ]] || { echo "no check log" >&2; exit 1; }
grep -q -- '-Wshadow' "$work/brindle.Rcheck/00install.out" ||
  { echo "the check did not build with the warning flags" >&2; exit 1; }
if ! grep -qE '^Status: OK$' "$log"; then
  echo "R CMD check found problems:" >&2
  grep -E '\.\.\. *(\[[^]]*\] *)?(NOTE|WARNING|ERROR)$' "$log" >&2 || true
  exit 1
fi
grep '^Status:' "$log"
