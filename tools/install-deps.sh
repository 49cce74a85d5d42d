#!/usr/bin/env bash
# Installs what building and testing brindle needs, and nothing that is
# already there: cmake and GoogleTest for the engine's C++ tests, and the R
# packages, from Debian where it has them. cpp11 must be at least the version
# CRAN users get, which Debian may not have: an older one is replaced from
# CRAN. With --docs, also roxygen2.
set -euo pipefail
source "$(dirname "$0")/install-missing.sh"

command -v Rscript >/dev/null || { echo "R is not installed" >&2; exit 1; }

# glue, httpuv, curl, processx and jsonlite: the tests of path templates and
# of the example web server, which writes and reads JSON with jsonlite.
r_packages=("cpp11>=0.5.0" testthat glue httpuv curl processx jsonlite)
if [[ "${1:-}" == "--docs" ]]; then
  r_packages+=(roxygen2)
fi

need_command cmake cmake
need_file /usr/include/gtest/gtest.h libgtest-dev
need_file "/usr/lib/*/cmake/GTest/GTestConfig.cmake" libgtest-dev
install_missing
install_r_packages "${r_packages[@]}"
