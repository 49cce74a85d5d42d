#!/usr/bin/env bash
# Installs what `make bench` needs and is missing: a C++ toolchain with CMake
# and Google Benchmark, Node.js with npm, Go with httprouter's Debian sources,
# Python 3, and the R packages bench, plumber, jsonlite and cpp11. Does
# nothing when all of it is there.
set -euo pipefail
source "$(dirname "$0")/../tools/install-missing.sh"

need_command cmake cmake
need_command g++ g++
need_command python3 python3
need_command node nodejs
need_command npm npm
need_file /usr/include/benchmark/benchmark.h libbenchmark-dev
need_command go golang-go
need_file /usr/share/gocode/src/github.com/julienschmidt/httprouter/router.go golang-github-julienschmidt-httprouter-dev
install_missing
install_r_packages bench plumber jsonlite "cpp11>=0.5.0"
