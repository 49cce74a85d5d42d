# Helpers shared by the R-level benchmarks.

# Arguments are --name=value pairs; returns them as a named list.
bench_args <- function(defaults) {
  args <- commandArgs(trailingOnly = TRUE)
  for (arg in args) {
    m <- regmatches(arg, regexec("^--([a-z_]+)=(.*)$", arg))[[1]]
    if (length(m) == 3) defaults[[m[2]]] <- m[3]
  }
  defaults$quick <- identical(defaults$quick, "1")
  defaults
}

read_lines <- function(file) readLines(file, encoding = "UTF-8", warn = FALSE)

read_set <- function(dir, name) {
  list(
    name = name,
    routes = read_lines(file.path(dir, paste0(name, ".routes"))),
    paths = read_lines(file.path(dir, paste0(name, ".paths")))
  )
}

# Seconds of the fastest evaluation of `call`, a function of no arguments:
# other work on the machine can only make an evaluation slower. Iterations
# with a garbage collection count, since collecting is part of the cost.
measure <- function(call, min_time) {
  m <- bench::mark(call(), min_time = min_time, iterations = NULL, check = FALSE,
                   filter_gc = FALSE, memory = FALSE)
  list(seconds = as.numeric(m$min), n_itr = m$n_itr)
}

# Seconds of each call, timed in alternating rounds so that all of them see
# the same machine; the fastest round counts.
side_by_side <- function(calls, min_time, rounds = 3) {
  seconds <- matrix(NA_real_, rounds, length(calls), dimnames = list(NULL, names(calls)))
  for (round in seq_len(rounds)) {
    for (name in names(calls)) seconds[round, name] <- measure(calls[[name]], min_time / rounds)$seconds
  }
  apply(seconds, 2, min)
}

# A loop over the paths that calls `find(router, path)` for each, compiled
# like the package's own functions.
lookup_loop <- function(find, router, paths) {
  compiler::cmpfun(function() for (p in paths) find(router, p))
}

# The paths in order, repeated to at least `count` of them, so that one
# timed loop lasts about a millisecond, like a round of the other benchmarks.
enough_paths <- function(paths, count = 1000) rep(paths, ceiling(count / length(paths)))

fmt <- function(x, digits = 3) formatC(x, digits = digits, format = "fg")

# The floor's plan: brindle's answers for `paths`, as ids, names and the byte
# ranges of the values within each path.
floor_plan_for <- function(plan_symbol, answers, paths) {
  ids <- vapply(answers, function(a) a$id, "")
  counts <- vapply(answers, function(a) length(a$keys), 1L)
  keys <- unlist(lapply(answers, function(a) a$keys), use.names = FALSE)
  ranges <- unlist(lapply(seq_along(answers), function(i) {
    vapply(answers[[i]]$values, function(v) {
      # Any place the value appears in the path gives the same bytes.
      start <- if (nzchar(v)) regexpr(v, paths[[i]], fixed = TRUE, useBytes = TRUE) - 1L else 0L
      c(start, start + nchar(v, "bytes"))
    }, integer(2), USE.NAMES = FALSE)
  }), use.names = FALSE)
  if (is.null(keys)) keys <- character()
  ranges <- matrix(as.integer(ranges), nrow = 2)
  .Call(plan_symbol, ids, counts, keys, ranges[1, ], ranges[2, ])
}
