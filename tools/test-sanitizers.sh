#!/usr/bin/env bash
# Builds the package with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc), installs it into its own library and runs the whole R test suite
# against it, the slow hardening tests included.
#
# R itself is not instrumented, so the ASan runtime has to be loaded before
# anything else: it is preloaded into R. R frees little at exit by design,
# so leak detection is off here; the valgrind target looks for our leaks.
#
# Usage: tools/test-sanitizers.sh WORK_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
R=${R:-R}
RSCRIPT=${RSCRIPT:-Rscript}

asan=$(${CXX:-g++} -print-file-name=libasan.so)
ubsan=$(${CXX:-g++} -print-file-name=libubsan.so)
if [[ ! -e $asan || ! -e $ubsan ]]; then
  source "$root/tools/install-missing.sh"
  need_apt libasan8 libubsan1 libgcc-12-dev
  install_missing
  asan=$(${CXX:-g++} -print-file-name=libasan.so)
fi
asan=$(readlink -f "$asan")

rm -rf "$work/lib" "$work"/brindle_*.tar.gz
mkdir -p "$work/lib"
(cd "$work" && "$R" CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1) ||
  { cat "$work/build.log"; exit 1; }
R_MAKEVARS_USER="$root/tools/sanitizers.mk" "$R" CMD INSTALL --no-multiarch --no-test-load --library="$work/lib" \
  "$work"/brindle_*.tar.gz >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
if grep -q 'warning:' "$work/install.log"; then
  grep -B2 -A6 'warning:' "$work/install.log"
  exit 1
fi
grep -q -- '-fsanitize=address,undefined' "$work/install.log" || { echo "the build was not instrumented" >&2; exit 1; }

cd "$root"
export LD_PRELOAD=$asan
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:print_summary=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export R_LIBS="$work/lib"
export BRINDLE_HUGE_TESTS=true BRINDLE_GCTORTURE=true
"$RSCRIPT" -e '
  testthat::test_dir("tests/testthat", package = "brindle", load_package = "installed",
                     stop_on_failure = TRUE, reporter = "check")
  library(brindle)
  stopifnot(startsWith(getLoadedDLLs()[["brindle"]][["path"]], Sys.getenv("R_LIBS")))'
