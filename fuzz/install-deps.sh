#!/usr/bin/env bash
# Installs clang 14 with its libFuzzer and sanitizer runtimes, unless present.
set -euo pipefail
source "$(dirname "$0")/../tools/install-missing.sh"

need_command clang++-14 clang-14
need_file "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" libclang-rt-14-dev
install_missing
command -v clang++-14 >/dev/null &&
  compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null ||
  { echo "clang 14 with libFuzzer could not be installed" >&2; exit 1; }
