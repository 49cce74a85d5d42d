# The one table of `make bench`: figures and ratios from the results of one
# run, and whether each target holds.
#
#   Rscript summary.R --results=DIR [--quick=1]
args <- commandArgs(trailingOnly = TRUE)
results <- sub("^--results=", "", grep("^--results=", args, value = TRUE))
quick <- any(args == "--quick=1")

# Aggregates such as the spread of a constant counter come out as NaN, which
# JSON has no word for.
read_engine <- function(file) {
  text <- gsub(":\\s*-?(NaN|nan|inf|Infinity)\\b", ": null", readLines(file))
  jsonlite::fromJSON(paste(text, collapse = "\n"), simplifyVector = FALSE)
}
engine <- read_engine(file.path(results, "engine.json"))
fmw <- jsonlite::fromJSON(file.path(results, "find-my-way.json"))
httprouter <- jsonlite::fromJSON(file.path(results, "httprouter.json"))
# The rounds of lookups that alternate between brindle and its peers.
round_files <- function(prefix) file.path(results, list.files(results, paste0("^", prefix, "-[0-9]+\\.json$")))
# A peer's results with each set's time the fastest of `first` and every round.
fastest_rounds <- function(first, files) {
  for (file in files) {
    again <- jsonlite::fromJSON(file)
    for (set in names(first)) {
      if (is.list(first[[set]]) && !is.null(again[[set]]$ns_per_lookup)) {
        first[[set]]$ns_per_lookup <- min(first[[set]]$ns_per_lookup, again[[set]]$ns_per_lookup)
      }
    }
  }
  first
}
fmw <- fastest_rounds(fmw, round_files("find-my-way"))
httprouter <- fastest_rounds(httprouter, round_files("httprouter"))
lookup <- readRDS(file.path(results, "lookup.rds"))
adversarial_results <- readRDS(file.path(results, "adversarial.rds"))
adversarial <- adversarial_results$tables
random_search <- adversarial_results$search
allocations <- readRDS(file.path(results, "allocations.rds"))
removal <- readRDS(file.path(results, "removal.rds"))
listing <- readRDS(file.path(results, "listing.rds"))

# One row per benchmark: its fastest repetition, which other work on the
# machine disturbed least.
runs <- Filter(function(b) identical(b$run_type, "iteration"), engine$benchmarks)
for (file in round_files("engine-lookups")) {
  runs <- c(runs, Filter(function(b) identical(b$run_type, "iteration"), read_engine(file)$benchmarks))
}
# Names without the settings that Google Benchmark appends ("/repeats:60").
for (i in seq_along(runs)) {
  runs[[i]]$base_name <- gsub("/(min_time|repeats|iterations):[^/]*|/manual_time", "", runs[[i]]$run_name)
}
unit_ns <- c(ns = 1, us = 1e3, ms = 1e6, s = 1e9)
engine_run <- function(name) {
  best <- NULL
  for (b in runs) {
    if (b$base_name == name && (is.null(best) || b$real_time < best$real_time)) best <- b
  }
  if (is.null(best)) stop("no engine result for ", name)
  best
}
engine_ns <- function(name) {
  b <- engine_run(name)
  b$real_time * unit_ns[[b$time_unit]]
}

`%||%` <- function(a, b) if (is.null(a)) b else a

num <- function(x, digits = 3) {
  ifelse(is.na(x), "-", trimws(formatC(x, digits = digits, format = "fg", big.mark = ",")))
}
ratio <- function(x) ifelse(is.na(x), "-", paste0(trimws(formatC(x, digits = 3, format = "fg")), "x"))
verdict <- function(ok) if (ok) "holds" else "does NOT hold"
row <- function(...) cat("|", paste(c(...), collapse = " | "), "|\n")
header <- function(...) {
  row(...)
  row(rep("---", length(c(...))))
}
targets <- list()
target <- function(text, ok) targets[[length(targets) + 1]] <<- c(text, verdict(ok))

cat(sprintf("# brindle benchmarks%s\n\n", if (quick) " (quick run: figures are rough)" else ""))
cat("The figures of one run of `make bench`, which builds everything it times and writes this file;\n",
    "what it measures, against whom and why: the article \"Performance and guarantees\"\n",
    "(vignettes/performance.Rmd). Compare ratios rather than nanoseconds: times depend on the machine\n",
    "and on what else runs on it.\n\n", sep = "")
cpu <- if (file.exists("/proc/cpuinfo")) grep("^model name", readLines("/proc/cpuinfo"), value = TRUE) else character()
cpu <- if (length(cpu) > 0) paste0(trimws(sub("^[^:]*:", "", cpu[[1]])), "; ") else ""
load_file <- file.path(results, "load-at-start")
load <- if (file.exists(load_file)) sprintf("load average %s at the start; ", readLines(load_file, n = 1)) else ""
cat(sprintf("%s; %s%d cores; %sR %s; Node %s; find-my-way %s; %s, httprouter (Debian's); plumber %s.\n\n",
            format(Sys.time(), "%Y-%m-%d"), cpu, parallel::detectCores(), load,
            getRversion(), fmw$node, fmw$version, httprouter$go, as.character(utils::packageVersion("plumber"))))
cat("Every time is the fastest of many timed rounds of about a millisecond or more each (the\nlongest adversarial lookups: one lookup a round), the peers' as ours. Engine and peer lookups\n(and the engine's 8 KiB and 64 KiB adversarial ones) are also timed in three rounds that\nalternate between them; the fastest of all counts.\n\n")

sets <- c("github", "github_full", "gplus", "parse", "static", "gen10k")
cat("## Engine: find + params, ns per lookup (cycling over every path of the set)\n\n")
header("set", "routes", "brindle", "httprouter", "brindle / httprouter", "find-my-way", "find-my-way / brindle",
       "brindle heap allocations per lookup", "misrouted (brindle, httprouter, find-my-way)")
engine_ratios <- c()
httprouter_ratios <- c()
for (set in sets) {
  b <- engine_run(paste0("lookup/", set))
  ns <- engine_ns(paste0("lookup/", set))
  f <- fmw[[set]]
  h <- httprouter[[set]]
  engine_ratios[set] <- f$ns_per_lookup / ns
  # httprouter refuses tables with overlaps it cannot hold.
  held <- !is.null(h) && is.null(h$refused)
  h_ns <- if (held) h$ns_per_lookup else NA
  if (held) httprouter_ratios[set] <- ns / h_ns
  row(set, num(b$routes), num(ns), if (held) num(h_ns) else "refuses the table", ratio(ns / h_ns),
      num(f$ns_per_lookup), ratio(engine_ratios[set]), num(b$allocs_per_lookup),
      paste(b$misrouted, if (held) h$misrouted else "-", f$misrouted, sep = ", "))
}
target("engine lookups at most 0.8x httprouter's time on every set it holds", all(httprouter_ratios <= 0.8))
target("engine lookups at least 3.5x faster than find-my-way on every set", all(engine_ratios >= 3.5))

cat("\n## Engine: heap allocations per lookup by number of parameters\n\n")
counts <- c(0, 1, 2, 4, 5, 8, 9)
allocs <- vapply(counts, function(k) engine_run(paste0("params/", k))$allocs_per_lookup, 1)
header("parameters", counts)
row("allocations", num(allocs))
row("ns per lookup", num(vapply(counts, function(k) engine_ns(paste0("params/", k)), 1)))
target("no heap allocation per lookup with up to eight parameters", all(allocs[counts <= 8] == 0))

cat("\n## R level: router_find_handler, µs per lookup\n\n")
header("set", "brindle", "floor", "brindle / floor", "plumber", "plumber / brindle", "plumber sends elsewhere")
floor_ratios <- c()
for (set in sets) {
  s <- lookup$sets[[set]]
  floor_ratios[set] <- s$brindle_us / s$floor_us
  plumber_ratio <- if (is.null(s$plumber_us)) NA else s$plumber_us / s$brindle_us
  row(set, num(s$brindle_us), num(s$floor_us), ratio(floor_ratios[set]), num(s$plumber_us %||% NA),
      ratio(plumber_ratio), if (is.null(s$plumber_us)) "not timed" else paste(s$plumber_misrouted, "of", s$routes))
}
cat(sprintf("\nThe loop around each call costs %s µs per path in all columns.\n", num(lookup$loop_us)))
github <- lookup$sets$github
target("R level at least 200x faster than plumber on github", github$plumber_us / github$brindle_us >= 200)
target("R level within 1.3x of the floor routine on every set", all(floor_ratios <= 1.3))

cat("\n## R level: route_request, µs per request\n\n")
http <- readRDS(file.path(results, "http.rds"))
g <- http$github
header("github GET paths", "route_request", "router_find_handler", "route_request / router_find_handler",
       "plumber", "plumber / route_request")
row(g$paths, num(g$request_us), num(g$find_us), ratio(g$request_us / g$find_us), num(github$plumber_us),
    ratio(github$plumber_us / g$request_us))
cat("\nLong paths to \"/files/*\": route_request checks and decodes the path; the lookup alone for comparison.\n\n")
header("path", "bytes", "route_request µs", "router_find_handler µs", "difference µs")
for (i in seq_len(nrow(http$long))) {
  l <- http$long[i, ]
  row(l$unit, num(l$bytes), num(l$request_us), num(l$find_us), num(l$request_us - l$find_us))
}
cat(sprintf("\nR's URLdecode() on the %s-byte escaped value: %s s.\n", num(http$urldecode$bytes),
            num(http$urldecode$seconds)))
long_64k <- http$long[http$long$bytes > 60000, ]
decode_64k <- max(long_64k$request_us - long_64k$find_us)
target("route_request at most 3x router_find_handler on github's GET paths", g$request_us / g$find_us <= 3)
target("route_request's checks and decoding of a 64 KB path (its time less the lookup's) under 0.5 ms", decode_64k < 500)

cat("\n## R level: .Call by symbol against by name (github), µs per lookup\n\n")
header("by symbol", "by name", "by name / by symbol")
row(num(lookup$call$symbol_us), num(lookup$call$name_us), ratio(lookup$call$name_us / lookup$call$symbol_us))

cat("\n## R level: R allocations per lookup (cells, and bytes of vector data)\n\n")
header("set", "brindle cells", "brindle bytes", "floor cells", "floor bytes", "an R call that does nothing: cells")
exact <- TRUE
for (set in names(allocations)) {
  a <- allocations[[set]]
  exact <- exact && isTRUE(all.equal(a["brindle", ], a["floor", ], tolerance = 0.01))
  row(set, num(a["brindle", 1]), num(a["brindle", 2]), num(a["floor", 1]), num(a["floor", 2]), num(a["empty_call", 1]))
}
target("the R routine makes only the R allocations its result needs (as the floor)", exact)

cat("\n## Insertion and memory\n\n")
header("set", "routes", "nodes", "ms to insert all", "ns per route", "bytes per route", "heap blocks per route")
insert_ms <- c()
per_route_ns <- c()
per_route_bytes <- c()
for (set in c("gen10k", "gen100k")) {
  name <- paste0("insert/", set)
  b <- engine_run(name)
  ns <- engine_ns(name)
  insert_ms[set] <- ns / 1e6
  per_route_ns[set] <- ns / b$routes
  per_route_bytes[set] <- b$bytes_per_route
  row(set, num(b$routes), num(b$nodes), num(ns / 1e6), num(ns / b$routes), num(b$bytes_per_route),
      num(b$allocs_per_route))
}
growth <- insert_ms[["gen100k"]] / insert_ms[["gen10k"]]
cat(sprintf("\n100k / 10k insertion time: %s (10x the routes; linear growth is 10x).\n", ratio(growth)))
target("insertion linear (100k / 10k at most 12x)", growth <= 12)
target("insertion under 1 µs per route at 100k", per_route_ns[["gen100k"]] < 1000)
target("at most 900 bytes per route", all(per_route_bytes <= 900))

cat("\n## R level: removing and listing routes\n\n")
header("routes", "one removal, µs", "adding them all from R, ms", "removal / adding all")
row(num(removal$routes), num(removal$remove_us), num(removal$add_ms), ratio(removal$remove_us / 1e3 / removal$add_ms))
cat("\n")
header("routes", "as.data.frame(), ms", "adding them all from R, ms", "listing / adding")
row(num(listing$routes), num(listing$list_ms), num(listing$add_ms), ratio(listing$list_ms / listing$add_ms))
target("removal: one route of 10k under 1 ms and at most 2% of adding the 10k from R",
       removal$remove_us < 1000 && removal$remove_us / 1e3 <= 0.02 * removal$add_ms)
target("listing 100k routes at most half the time of adding them from R", listing$list_ms <= 0.5 * listing$add_ms)

cat("\n## Adversarial tables: µs per lookup (no route matches)\n\n")
header("table", "fill", "engine 1 KiB", "engine 8 KiB", "engine 64 KiB", "64 KiB / 8 KiB",
       "R 1 KiB", "R 8 KiB", "R 64 KiB", "R 64 KiB / 8 KiB", "R 1 MiB", "R 16 MiB",
       "peak memory, bytes per path byte (1 MiB, 16 MiB)", "kept after (1 MiB, 16 MiB)")
worst_8k <- 0
worst_growth <- 0
worst_mib <- 0
worst_memory <- 0
fills <- c(one_or_more_x = "x", normal_dash = "-", zero_or_more_x = "x", normal_alternating = "a-",
           two_normals = "a-", tarball = "a-.", one_or_more_slash = "a/", segments_slash = "a/",
           slash_windows = "-/", many_children = "/zaaaaaaaaaaaaaaa", chain_8 = "a-", chain_50 = "a-",
           chain_200 = "a-", mixed_6x8 = "a-.")
r_at <- function(name, n, column = "us") {
  x <- adversarial[[column]][adversarial$table == name & adversarial$path_bytes == n]
  if (length(x) == 0) NA_real_ else x
}
for (name in names(fills)) {
  e <- vapply(c(1024, 8192, 65536), function(n) {
    run <- Filter(function(b) b$base_name == sprintf("adversarial/%s/%d", name, n), runs)
    if (length(run) == 0) NA_real_ else engine_ns(sprintf("adversarial/%s/%d", name, n)) / 1e3
  }, 1)
  r <- vapply(c(1024, 8192, 65536, 2^20, 2^24), function(n) r_at(name, n), 1)
  peak <- vapply(c(2^20, 2^24), function(n) r_at(name, n, "peak_bytes") / n, 1)
  kept <- vapply(c(2^20, 2^24), function(n) r_at(name, n, "kept_bytes") / n, 1)
  worst_8k <- max(worst_8k, r[2])
  worst_growth <- max(worst_growth, r[3] / r[2], e[3] / e[2], na.rm = TRUE)
  worst_mib <- max(worst_mib, r[4], na.rm = TRUE)
  worst_memory <- max(worst_memory, peak, na.rm = TRUE)
  row(name, sprintf("\"%s\"", fills[[name]]), num(e), ratio(e[3] / e[2]), num(r[1:3]), ratio(r[3] / r[2]),
      num(r[4]), num(r[5]), paste(num(peak), collapse = ", "), paste(num(kept), collapse = ", "))
}
cat("\nPeak memory: the process's peak resident memory during one lookup, less what it held before (the\npath included), from the kernel's counters; kept: what it still held after the lookup.\n")
cat(sprintf("\nRandom search over %d small tables (3 to 6 parameters of any kind with separators; paths of one\nshort unit repeated), R µs per lookup of the slowest, retimed:\n\n", random_search$tables))
header("which", "pattern", "unit", "R 1 KiB", "R 8 KiB", "R 64 KiB", "64 KiB / 8 KiB")
for (which in c("worst_time", "worst_growth")) {
  w <- random_search[[which]]
  row(sub("_", " ", which), sprintf("`%s`", w$pattern), sprintf("\"%s\"", w$unit), num(c(w$us1, w$us8, w$us64)),
      ratio(w$us64 / w$us8))
}
if (!is.na(random_search$mib_seconds)) {
  cat(sprintf("\nThe slowest of them with a 1 MiB path: %s s.\n", num(random_search$mib_seconds)))
}
search_8k <- random_search$worst_time$us8
search_growth <- random_search$worst_growth$us64 / random_search$worst_growth$us8
cat("\n")
header("table", "routes", "tree nodes", "table MiB", "path bytes", "engine µs", "engine ns per route", "R µs")
subset_per_route <- c()
for (depth in c(12, 16)) {
  name <- paste0("subsets_", depth)
  b <- engine_run(sprintf("adversarial/%s/%d", name, 2 * depth + 8))
  us <- engine_ns(b$base_name) / 1e3
  subset_per_route[name] <- us * 1e3 / b$routes
  row(sprintf("2^%d: d segments \"a\" or \":p\", then \"/end\"", depth), num(b$routes), num(b$nodes),
      num(b$table_bytes / 2^20), num(b$path_bytes), num(us), num(subset_per_route[name]),
      num(adversarial$us[adversarial$table == name]))
}
target("adversarial: every random small table under 2 ms at 8 KiB from R", search_8k < 2000)
target("adversarial: 64 KiB at most 10x the 8 KiB time (random tables, from R)", search_growth <= 10)
target("adversarial: the fixed tables at 64 KiB at most 10x their 8 KiB time", worst_growth <= 10)
target("adversarial: every fixed table under 2 ms at 8 KiB from R", worst_8k < 2000)
target("adversarial: a 1 MiB path under 0.5 s from R", max(worst_mib / 1e6, random_search$mib_seconds, na.rm = TRUE) < 0.5)
target("adversarial: one lookup's peak memory at most 16 bytes per path byte", quick || worst_memory <= 16)

cat("\n## What a route table means: router_check() and router_explain()\n\n")
check_results <- readRDS(file.path(results, "check.rds"))
checks <- check_results$checks
header("set", "routes", "decided", "never match", "DFA states visited", "seconds, first call", "seconds, again")
for (i in seq_len(nrow(checks))) {
  k <- checks[i, ]
  row(k$set, num(k$routes), num(k$decided), num(k$unreachable), num(k$states), num(k$cold_s), num(k$again_s))
}
cat(sprintf("\nThe first call compiles the table's program. router_explain() on github's paths: %s µs a path (router_find_handler(): %s µs).\n",
            num(check_results$explain_us), num(check_results$find_us)))
check_s <- function(set) checks$cold_s[checks$set == set]
target("router_check decides every route of every set", all(checks$decided == checks$routes & checks$complete))
target("router_check on github under 1 s", check_s("github") < 1)
target("router_check on gen10k under 30 s", check_s("gen10k") < 30)
target("router_explain on github under 50 µs a path", check_results$explain_us < 50)

cat("\n## Targets\n\n")
header("target", "this run")
for (t in targets) row(t)
