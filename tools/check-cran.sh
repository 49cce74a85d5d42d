#!/usr/bin/env bash
# R CMD check --as-cran of the built tarball, compiled with -Wall -Wextra
# -pedantic (tools/warnings.mk) so that a compiler warning becomes a check
# warning. Passes with no error, no warning and no note other than the one
# every new package gets from the CRAN incoming checks ("New submission").
#
# Two checks depend on this machine rather than on the package, and are set
# here: the future-timestamp check asks an external time service, which may be
# out of reach (_R_CHECK_SYSTEM_CLOCK_), and R's default manual font,
# inconsolata, comes only with a very large TeX font package, so the PDF
# manual is set in Times (R_RD4PDF). -Wshadow, of tools/warnings.mk, would
# be reported as a non-portable flag; it is ours, not the package's, and
# tools/check.Renviron declares it known.
#
# Usage: tools/check-cran.sh WORK_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
R=${R:-R}

# LaTeX for the PDF manual, tidy for the HTML one, pandoc for README.md and
# NEWS.md.
source "$root/tools/install-missing.sh"
need_command pdflatex texlive-latex-base texlive-latex-recommended texlive-fonts-recommended
need_command tidy tidy
need_command pandoc pandoc
install_missing

rm -rf "$work/brindle.Rcheck" "$work"/brindle_*.tar.gz
cd "$work"
"$R" CMD build "$root"
_R_CHECK_SYSTEM_CLOCK_=FALSE R_CHECK_ENVIRON="$root/tools/check.Renviron" R_RD4PDF=times,hyper \
  R_MAKEVARS_USER="$root/tools/warnings.mk" \
  "$R" CMD check --as-cran brindle_*.tar.gz || true

log=$work/brindle.Rcheck/00check.log
[[ -f $log ]] || { echo "no check log" >&2; exit 1; }
grep -q -- '-Wall -Wextra -pedantic' "$work/brindle.Rcheck/00install.out" ||
  { echo "the check did not build with the warning flags" >&2; exit 1; }
problems=$(grep -E '\.\.\. *(\[[^]]*\] *)?(NOTE|WARNING|ERROR)$' "$log" | grep -v 'CRAN incoming feasibility' || true)
if [[ -n $problems ]] || ! grep -qE '^Status: (OK|1 NOTE)$' "$log"; then
  echo "R CMD check --as-cran found problems:" >&2
  echo "$problems" >&2
  exit 1
fi
grep '^Status:' "$log"
