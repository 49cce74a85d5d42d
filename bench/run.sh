#!/usr/bin/env bash
# Builds and runs every benchmark, then prints one summary table, kept in
# DIR/results/summary.md of --build; a full run (not --quick=1) also writes it
# to bench/README.md, the figures that the documentation points to.
#
#   bench/run.sh --data=DIR --build=DIR [--quick=1]
#
# DIR of --data holds the route sets (<set>.routes, <set>.paths); --build is
# where everything built or installed for the benchmarks goes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data=$root/../shared/bench
build=$root/build/bench
quick=0
for arg in "$@"; do
  case $arg in
    --data=*) data=${arg#--data=} ;;
    --build=*) build=${arg#--build=} ;;
    --quick=*) quick=${arg#--quick=} ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
[[ $quick == 1 ]] || quick=0
if [[ ! -f $data/github.routes ]]; then
  # A clone of a local work tree finds the sets beside the tree it came from.
  origin=$(git -C "$root" remote get-url origin 2>/dev/null || true)
  if [[ -d $origin && -f $origin/../shared/bench/github.routes ]]; then
    echo "no route sets in $data; using those beside $origin"
    data=$origin/../shared/bench
  else
    echo "no route sets in $data (set BENCH_DATA)" >&2
    exit 1
  fi
fi
data=$(cd "$data" && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)
results=$build/results
rm -rf "$results"
mkdir -p "$results" "$build/data"
# What else the machine was doing when the run began, for the summary.
if [[ -r /proc/loadavg ]]; then cut -d' ' -f1-3 /proc/loadavg >"$results/load-at-start"; fi

step() { printf '\n== %s\n' "$*"; }

step "dependencies"
"$root/bench/install-deps.sh"

# The package as it stands in the work tree, installed into a library of the
# benchmarks' own; rebuilt only when its sources change.
step "brindle into $build/rlib"
source_hash=$(cd "$root" && tar -c --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
  --exclude='*.o' --exclude='*.so' --exclude='*.dll' DESCRIPTION NAMESPACE R src | sha1sum | cut -d' ' -f1)
if [[ ! -f $build/rlib/brindle.source || $(cat "$build/rlib/brindle.source") != "$source_hash" ]]; then
  rm -rf "$build/pkg" "$build/rlib"
  mkdir -p "$build/pkg" "$build/rlib"
  (cd "$root" && tar -c --exclude='*.o' --exclude='*.so' --exclude='*.dll' DESCRIPTION NAMESPACE R src) |
    tar -x -C "$build/pkg"
  MAKEFLAGS=-j2 R CMD INSTALL --no-multiarch --no-test-load -l "$build/rlib" "$build/pkg" >"$build/rlib-install.log" 2>&1 ||
    { cat "$build/rlib-install.log" >&2; exit 1; }
  echo "$source_hash" >"$build/rlib/brindle.source"
else
  echo "up to date"
fi

step "generated route set of 100k routes"
if [[ ! -f $build/data/gen100k.routes || $data/gen_routes.py -nt $build/data/gen100k.routes ]]; then
  python3 "$data/gen_routes.py" 100000 "$build/data/gen100k"
fi
wc -l <"$build/data/gen100k.routes"

step "engine benchmark"
cmake -S "$root/bench" -B "$build/engine" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/engine" -j2

step "find-my-way"
peers=$build/peers
lock_hash=$(cat "$root/bench/peers/package.json" "$root/bench/peers/package-lock.json" | sha1sum | cut -d' ' -f1)
if [[ ! -f $peers/node_modules/find-my-way/package.json || ! -f $peers/installed || $(cat "$peers/installed") != "$lock_hash" ]]; then
  mkdir -p "$peers"
  cp "$root/bench/peers/package.json" "$root/bench/peers/package-lock.json" "$peers/"
  (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_hash" >"$peers/installed"
else
  echo "up to date"
fi

step "httprouter"
# Built offline from Debian's sources, in GOPATH mode: no module download.
httprouter_bin=$build/httprouter/httprouter-bench
if [[ ! -x $httprouter_bin || $root/bench/peers/httprouter/main.go -nt $httprouter_bin ]]; then
  mkdir -p "$build/httprouter"
  (cd "$root/bench/peers/httprouter" &&
    GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$build/httprouter/cache" GOFLAGS= GOPROXY=off \
      go build -o "$httprouter_bin" .)
else
  echo "up to date"
fi

step "floor routine"
mkdir -p "$build/floor"
if [[ ! -f $build/floor/floor.so || $root/bench/r/floor.c -nt $build/floor/floor.so ]]; then
  cp "$root/bench/r/floor.c" "$build/floor/floor.c"
  (cd "$build/floor" && rm -f floor.o && PKG_CFLAGS="-Wall -Wextra -pedantic" R CMD SHLIB -o floor.so floor.c)
else
  echo "up to date"
fi

if [[ $quick == 1 ]]; then
  engine_timing=(--quick)
  node_seconds=0.3
else
  engine_timing=()
  node_seconds=1
fi

step "run: engine"
# The console shows each benchmark's spread; the file keeps every repetition.
"$build/engine/engine_bench" --data="$data" --generated="$build/data" ${engine_timing[@]+"${engine_timing[@]}"} \
  --benchmark_display_aggregates_only=true \
  --benchmark_out="$results/engine.json" --benchmark_out_format=json

step "run: find-my-way"
NODE_PATH=$peers/node_modules node "$root/bench/peers/find-my-way.js" --data="$data" \
  --out="$results/find-my-way.json" --seconds="$node_seconds"

step "run: httprouter"
"$httprouter_bin" -data="$data" -out="$results/httprouter.json" -seconds="$node_seconds"

# Brindle and its peers are timed minutes apart above, and this machine's
# speed wanders over minutes. Their lookups are timed again in rounds that
# alternate between them, so that each gets its share of quiet spells; the
# summary takes each one's fastest over every round. The engine's 8 KiB and
# 64 KiB adversarial lookups come again too, since their ratio is a target and
# a slow spell during one of them alone would skew it.
step "run: lookups again, alternating with the peers"
rm -f "$results"/engine-lookups-*.json "$results"/find-my-way-*.json "$results"/httprouter-*.json
for round in 1 2 3; do
  "$build/engine/engine_bench" --data="$data" --generated="$build/data" ${engine_timing[@]+"${engine_timing[@]}"} \
    --benchmark_filter='^(lookup/|adversarial/[a-z_]+/(8192|65536)(/|$))' --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/engine-lookups-$round.json" --benchmark_out_format=json >/dev/null
  NODE_PATH=$peers/node_modules node "$root/bench/peers/find-my-way.js" --data="$data" \
    --out="$results/find-my-way-$round.json" --seconds="$node_seconds" >/dev/null
  "$httprouter_bin" -data="$data" -out="$results/httprouter-$round.json" -seconds="$node_seconds" >/dev/null
done

step "run: R level"
r_args=(--data="$data" --lib="$build/rlib" --floor="$build/floor/floor.so" --quick="$quick")
Rscript "$root/bench/r/lookup.R" "${r_args[@]}" --out="$results/lookup.rds"
Rscript "$root/bench/r/http.R" --data="$data" --lib="$build/rlib" --quick="$quick" --out="$results/http.rds"
Rscript "$root/bench/r/adversarial.R" "${r_args[@]}" --out="$results/adversarial.rds"
Rscript "$root/bench/r/check.R" "${r_args[@]}" --out="$results/check.rds"
Rscript "$root/bench/r/removal.R" --data="$data" --lib="$build/rlib" --quick="$quick" --out="$results/removal.rds"
Rscript "$root/bench/r/listing.R" --generated="$build/data" --lib="$build/rlib" --quick="$quick" \
  --out="$results/listing.rds"
# A heap large enough that no collection runs while allocations are counted.
R_NSIZE=30000000 R_VSIZE=3000M Rscript "$root/bench/r/allocations.R" "${r_args[@]}" --out="$results/allocations.rds"

step "summary"
Rscript "$root/bench/summary.R" --results="$results" --quick="$quick" | tee "$results/summary.md"
if [[ $quick == 0 ]]; then
  {
    echo "<!-- Written by make bench (bench/run.sh) from its last full run: do not edit by hand. -->"
    echo
    cat "$results/summary.md"
  } >"$root/bench/README.md"
  echo "Written to bench/README.md"
fi
