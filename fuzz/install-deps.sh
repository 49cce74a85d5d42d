#!/usr/bin/env bash
# Installs clang 14 with its libFuzzer and sanitizer runtimes, unless present.
set -euo pipefail

have_clang() {
  command -v clang++-14 >/dev/null &&
    compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-$(uname -m).a" >/dev/null
}

have_clang && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing clang-14 and libclang-rt-14-dev"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq || echo "apt-get update failed" >&2
"${sudo[@]}" apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev
have_clang || { echo "clang 14 with libFuzzer could not be installed" >&2; exit 1; }
