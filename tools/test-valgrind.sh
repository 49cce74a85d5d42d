#!/usr/bin/env bash
# Runs the R test suite under valgrind (R -d valgrind) against a plain build
# of the package in its own library, then reads valgrind's log: any invalid
# read, write or free fails the run, as does memory definitely lost in a
# stack that passes through the package's library. What R itself leaves
# behind at exit is only reported.
#
# Usage: tools/test-valgrind.sh WORK_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
R=${R:-R}

source "$root/tools/install-missing.sh"
need_command valgrind valgrind
install_missing

rm -rf "$work/lib" "$work"/brindle_*.tar.gz "$work"/valgrind.*.log
mkdir -p "$work/lib"
(cd "$work" && "$R" CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1) ||
  { cat "$work/build.log"; exit 1; }
"$R" CMD INSTALL --no-multiarch --library="$work/lib" "$work"/brindle_*.tar.gz >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }

cd "$root"
export R_LIBS="$work/lib"
export BRINDLE_HUGE_TESTS=true
"$R" -d "valgrind --leak-check=full --show-leak-kinds=definite --num-callers=40 --log-file=$work/valgrind.%p.log" \
  --vanilla --no-echo -e '
  testthat::test_dir("tests/testthat", package = "brindle", load_package = "installed",
                     stop_on_failure = TRUE, reporter = "check")
  library(brindle)
  stopifnot(startsWith(getLoadedDLLs()[["brindle"]][["path"]], Sys.getenv("R_LIBS")))'

"${RSCRIPT:-Rscript}" "$root/tools/valgrind-report.R" "$work"/valgrind.*.log
