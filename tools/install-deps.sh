#!/usr/bin/env bash
# Installs what building and testing brindle needs, and nothing that is
# already there: R packages from Debian (CRAN when apt cannot), and cmake and
# GoogleTest for the engine's C++ tests. With --docs, also roxygen2.
set -euo pipefail

# glue, httpuv, curl and processx: the tests of path templates and of the
# example web server.
r_packages=(cpp11 testthat glue httpuv curl processx)
if [[ "${1:-}" == "--docs" ]]; then
  r_packages+=(roxygen2)
fi

command -v Rscript >/dev/null || { echo "R is not installed" >&2; exit 1; }

have_gtest() {
  [[ -f /usr/include/gtest/gtest.h ]] &&
    compgen -G "/usr/lib/*/cmake/GTest/GTestConfig.cmake" >/dev/null
}

missing_r_text=$(Rscript -e 'p <- commandArgs(TRUE); cat(p[!nzchar(vapply(p, function(x) system.file(package = x), ""))])' \
  "${r_packages[@]}")
read -r -a missing_r <<<"$missing_r_text"

apt_wanted=()
command -v cmake >/dev/null || apt_wanted+=(cmake)
have_gtest || apt_wanted+=(libgtest-dev)
for pkg in "${missing_r[@]}"; do
  apt_wanted+=("r-cran-${pkg,,}")
done

if [[ ${#apt_wanted[@]} -eq 0 ]]; then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi

if command -v apt-get >/dev/null; then
  echo "Installing ${apt_wanted[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || echo "apt-get update failed" >&2
  if ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${apt_wanted[@]}"; then
    echo "apt-get could not install everything; trying CRAN for the R packages" >&2
    # Install what apt can, one by one, so that one unknown name does not stop the rest.
    for pkg in "${apt_wanted[@]}"; do
      "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$pkg" || true
    done
  fi
fi

# Whatever R package is still missing comes from CRAN, into the user library
# when the site library is not writable.
Rscript -e '
  missing <- function(p) p[!nzchar(vapply(p, function(x) system.file(package = x), ""))]
  p <- missing(commandArgs(TRUE))
  if (length(p) > 0) {
    lib <- .libPaths()[1]
    if (file.access(lib, 2) != 0) {
      lib <- Sys.getenv("R_LIBS_USER")
      dir.create(lib, recursive = TRUE, showWarnings = FALSE)
      .libPaths(lib)
    }
    install.packages(p, lib = lib, repos = "https://cloud.r-project.org")
  }
  p <- missing(p)
  if (length(p) > 0) stop("could not install: ", paste(p, collapse = ", "))
' "${missing_r[@]}"

command -v cmake >/dev/null || { echo "cmake is missing and could not be installed" >&2; exit 1; }
have_gtest || { echo "GoogleTest is missing and could not be installed" >&2; exit 1; }
