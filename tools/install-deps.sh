#!/usr/bin/env bash
# Installs what building and testing brindle needs, and nothing that is
# already there: cmake and GoogleTest for the engine's C++ tests, and the R
# packages, from Debian where it has them. cpp11 must be at least the version
# CRAN users get, which Debian may not have: an older one is replaced from
# CRAN. With --docs, also roxygen2; with --vignettes, what R CMD build and
# check need for the articles (knitr, rmarkdown, pandoc); with --site, those
# and pkgdown.
set -euo pipefail
source "$(dirname "$0")/install-missing.sh"

command -v Rscript >/dev/null || { echo "R is not installed" >&2; exit 1; }

# glue, httpuv, curl, processx and jsonlite: the tests of path templates and
# of the example web server, which writes and reads JSON with jsonlite.
r_packages=("cpp11>=0.5.0" testthat glue httpuv curl processx jsonlite)
case "${1:-}" in
  --docs) r_packages+=(roxygen2) ;;
  --vignettes) r_packages+=(knitr rmarkdown) ;;
  --site) r_packages+=(knitr rmarkdown pkgdown) ;;
esac
if [[ "${1:-}" == --vignettes || "${1:-}" == --site ]]; then
  need_command pandoc pandoc
fi

need_command cmake cmake
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file "/usr/lib/*/cmake/GTest/GTestConfig.cmake" libgtest-dev
install_missing
install_r_packages "${r_packages[@]}"
