#!/usr/bin/env bash
# Fails when any tracked C++ file differs from what clang-format (the
# project's .clang-format) makes of it, and shows how; with --fix, formats
# them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-missing.sh
need_command clang-format clang-format
install_missing

mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --version
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "run 'make format' to format them" >&2
  exit 1
fi
echo "${#files[@]} C++ files formatted"
