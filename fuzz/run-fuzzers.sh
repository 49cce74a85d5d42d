#!/usr/bin/env bash
# Runs each fuzzer for a number of seconds, one after the other, starting from
# the committed corpus. New inputs collect in BUILD_DIR/corpus/<target>, and
# an input that breaks an invariant is written to BUILD_DIR/artifacts/<target>/
# and fails the run. Each target's log is BUILD_DIR/<target>.log.
#
# Usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
# Every target of fuzz/targets.txt unless some are named, each with its
# longest input.
declare -A max_len=()
all=()
while read -r name length; do
  [[ -z $name || $name == \#* ]] && continue
  all+=("$name")
  max_len[$name]=$length
done <"$here/targets.txt"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=("${all[@]}")
fi
for target in "${targets[@]}"; do
  [[ -n ${max_len[$target]:-} ]] || { echo "unknown fuzz target: $target (see fuzz/targets.txt)" >&2; exit 2; }
done

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  log=$build/$target.log
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: $seconds seconds"
  if ! "$build/${target}_fuzzer" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "$here/corpus/$target" >"$log" 2>&1; then
    status=1
    tail -n 60 "$log"
    echo "== $target FAILED: see $artifacts" >&2
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) inputs"
done
exit $status
