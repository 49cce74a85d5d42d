#!/usr/bin/env bash
# Installs what `make bench` needs and is missing: a C++ toolchain with CMake
# and Google Benchmark, Node.js with npm, Go with httprouter's Debian sources,
# Python 3, and the R packages bench, plumber, jsonlite and cpp11. Does nothing when all of it is there.
set -euo pipefail

apt_wanted=()
command -v cmake >/dev/null || apt_wanted+=(cmake)
command -v g++ >/dev/null || apt_wanted+=(g++)
command -v python3 >/dev/null || apt_wanted+=(python3)
command -v node >/dev/null || apt_wanted+=(nodejs)
command -v npm >/dev/null || apt_wanted+=(npm)
[[ -f /usr/include/benchmark/benchmark.h ]] || apt_wanted+=(libbenchmark-dev)
command -v go >/dev/null || apt_wanted+=(golang-go)
[[ -f /usr/share/gocode/src/github.com/julienschmidt/httprouter/router.go ]] ||
  apt_wanted+=(golang-github-julienschmidt-httprouter-dev)

r_packages=(bench plumber jsonlite cpp11)
missing_r_text=$(Rscript -e 'p <- commandArgs(TRUE); cat(p[!nzchar(vapply(p, function(x) system.file(package = x), ""))])' \
  "${r_packages[@]}")
read -r -a missing_r <<<"$missing_r_text"
for pkg in "${missing_r[@]}"; do
  apt_wanted+=("r-cran-${pkg}")
done

[[ ${#apt_wanted[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
command -v apt-get >/dev/null || { echo "missing and no apt-get to install them: ${apt_wanted[*]}" >&2; exit 1; }
echo "Installing ${apt_wanted[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || echo "apt-get update failed" >&2
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${apt_wanted[@]}"
