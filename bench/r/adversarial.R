# Adversarial tables from R: catch-alls and segment parameters followed by
# literal text, many literal children after a repeat, and chains of up to 200
# parameters, against long paths filled with one byte or with short units
# that alternate (up to 16 MiB, with the peak memory of one lookup); a random
# search over small tables for the slowest; and the table of every route of
# d segments each "a" or ":p", against a path that runs down all of them.
#
#   Rscript adversarial.R --lib=RLIB --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(lib = NULL, out = "adversarial.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
# A lookup here takes up to tens of milliseconds, and a busy machine breaks
# into most of those: many of them give some a chance to run undisturbed.
min_time <- if (args$quick) 0.05 else 1.5

one_route <- function(pattern) {
  r <- create_router()
  router_add_path(r, pattern, "0")
  r
}

# Every combination, built a segment at a time: 2^depth routes.
all_subsets <- function(depth) {
  routes <- ""
  for (i in seq_len(depth)) routes <- c(paste0(routes, "/a"), paste0(routes, "/:p"))
  r <- create_router()
  for (route in paste0(routes, "/end")) router_add_path(r, route, "0")
  r
}

# Resident memory of this process, in bytes: now, and at its peak since the
# peak was last reset (Linux; NA elsewhere).
status_bytes <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}
reset_peak <- function() {
  tryCatch({
    writeLines("5", "/proc/self/clear_refs")
    TRUE
  }, error = function(e) FALSE, warning = function(w) FALSE)
}
# The memory one lookup takes at its peak beyond what the process held
# before it (the path included), and what it still holds after.
lookup_memory <- function(r, path) {
  invisible(gc())
  if (!reset_peak()) return(c(peak = NA_real_, kept = NA_real_))
  before <- status_bytes("VmRSS")
  router_find_handler(r, path)
  peak <- status_bytes("VmHWM")
  after <- status_bytes("VmRSS")
  c(peak = peak - before, kept = after - before)
}

time_lookup <- function(name, r, path) {
  stopifnot(is.null(router_find_handler(r, path)))
  bytes <- nchar(path, "bytes")
  # The longest paths: a lookup is a round of its own.
  m <- if (bytes > 65536) list(seconds = min(replicate(if (bytes > 2^20) 2 else 3, once(r, path)))) else
    measure(function() router_find_handler(r, path), min_time)
  memory <- if (bytes >= 2^20) lookup_memory(r, path) else c(peak = NA_real_, kept = NA_real_)
  message(sprintf("R adversarial %-16s %8d bytes: %s us%s", name, bytes, fmt(m$seconds * 1e6),
                  if (is.na(memory[["peak"]])) "" else sprintf(", peak memory %s bytes per path byte",
                                                                fmt(memory[["peak"]] / bytes))))
  data.frame(table = name, path_bytes = bytes, routes = count_paths(r), us = m$seconds * 1e6,
             peak_bytes = memory[["peak"]], kept_bytes = memory[["kept"]])
}
once <- function(r, path) {
  start <- bench::hires_time()
  router_find_handler(r, path)
  bench::hires_time() - start
}

filled_path <- function(prefix, fill, length) {
  substr(paste0(prefix, strrep(fill, ceiling(length / nchar(fill)))), 1, length)
}

rows <- list()
many_children <- paste0("/:a+/z:b\\", strsplit("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._", "")[[1]], "x")
chain <- function(k) paste0("/", paste0(":p", seq_len(k), "*-", collapse = ""), "z")
mixed <- vapply(0:5, function(r) {
  kinds <- c(":p", ":p?", ":p+", ":p*", "*", "+")
  paste0("/m/", paste0(kinds[(r + 0:7) %% 6 + 1], rep(c("-", "."), 4), collapse = ""), "y")
}, "")
tables <- list(
  one_or_more_x = list(pattern = "/:a+x:b+x:c+x:d+x:e+y", prefix = "/", fill = "x"),
  normal_dash = list(pattern = "/n/:a-:b-:c-:d-:e.z", prefix = "/n/", fill = "-"),
  zero_or_more_x = list(pattern = "/z/*x*x*x*x*y", prefix = "/z/", fill = "x"),
  # Fills whose units alternate what the parameters scan for with what ends them.
  normal_alternating = list(pattern = "/n/:a-:b-:c-:d-:e.z", prefix = "/n/", fill = "a-"),
  two_normals = list(pattern = "/:a-:b-c", prefix = "/", fill = "a-"),
  tarball = list(pattern = "/download/:name-:version.tar.gz", prefix = "/download/", fill = "a-."),
  one_or_more_slash = list(pattern = "/:a+/:b+/c", prefix = "/", fill = "a/"),
  segments_slash = list(pattern = "/*/*/*/x", prefix = "/", fill = "a/"),
  # Segment parameters entered at every other offset, each right before a
  # "/": every scan settles a window of one offset apart from the others.
  slash_windows = list(pattern = "/:p1+-:p2/-:p3/-:p4/-:p5/-:p6/x", prefix = "/", fill = "-/"),
  # Shapes that once made a lookup's memory grow with the table times the
  # path: many literal children after a repeat, and chains of parameters.
  many_children = list(pattern = many_children, prefix = "/q", fill = paste0("/z", strrep("a", 15))),
  chain_8 = list(pattern = chain(8), prefix = "/", fill = "a-"),
  chain_50 = list(pattern = chain(50), prefix = "/", fill = "a-"),
  chain_200 = list(pattern = chain(200), prefix = "/", fill = "a-"),
  mixed_6x8 = list(pattern = mixed, prefix = "/m/", fill = "a-.")
)
lengths <- c(1024, 8192, 65536, 1048576, 16777216)
for (name in names(tables)) {
  t <- tables[[name]]
  r <- create_router()
  for (pattern in t$pattern) router_add_path(r, pattern, "0")
  for (length in lengths) {
    if (length > 65536 && args$quick) next
    rows[[length(rows) + 1]] <- time_lookup(name, r, filled_path(t$prefix, t$fill, length))
  }
}
for (depth in c(12, 16)) {
  r <- all_subsets(depth)
  rows[[length(rows) + 1]] <- time_lookup(paste0("subsets_", depth), r, paste0(strrep("/a", depth), "/nomatch"))
}
# A random search for the slowest small table: 3 to 6 parameters of any kind
# with separators, against paths of one short unit repeated. Each table is
# timed once per length; the slowest candidates are then timed again in many
# rounds, since a single timing on a busy machine says little.
random_table <- function() {
  k <- sample(3:6, 1)
  kinds <- sample(c(":p#", ":p#?", ":p#+", ":p#*", "*", "+"), k, replace = TRUE)
  params <- vapply(seq_len(k), function(i) sub("#", i, kinds[i], fixed = TRUE), "")
  seps <- sample(c("-", ".", "/", "x", "-x", "/x", ".z"), k, replace = TRUE)
  paste0("/", paste0(params, seps, collapse = ""), sample(c("end", "y", ""), 1))
}
random_unit <- function() paste(sample(c("a", "-", ".", "/", "x"), sample(1:3, 1), replace = TRUE), collapse = "")
# Whole repetitions of the unit, so that paths of every length end alike and
# the growth compares like with like.
unit_path <- function(unit, length) paste0("/", strrep(unit, length %/% nchar(unit)))
set.seed(20261216)
search_lengths <- c(1024, 8192, 65536)
n_tables <- if (args$quick) 200 else 1000
found <- do.call(rbind, lapply(seq_len(n_tables), function(i) {
  pattern <- random_table()
  unit <- random_unit()
  r <- one_route(pattern)
  s <- vapply(search_lengths, function(n) once(r, unit_path(unit, n)), 1)
  data.frame(pattern = pattern, unit = unit, s1 = s[1], s8 = s[2], s64 = s[3])
}))
suspects <- unique(c(order(-found$s8)[1:10], order(-found$s64 / found$s8)[1:10]))
# The three lengths of a suspect are timed in alternating rounds, so that a
# slow spell of the machine cannot fall on one length alone and make a growth.
retimed <- do.call(rbind, lapply(suspects, function(i) {
  r <- one_route(found$pattern[i])
  calls <- lapply(search_lengths, function(n) {
    path <- unit_path(found$unit[i], n)
    function() router_find_handler(r, path)
  })
  s <- unname(side_by_side(setNames(calls, search_lengths), if (args$quick) 0.15 else 0.45))
  data.frame(pattern = found$pattern[i], unit = found$unit[i], us1 = s[1] * 1e6, us8 = s[2] * 1e6, us64 = s[3] * 1e6)
}))
worst_time <- retimed[which.max(retimed$us8), ]
worst_growth <- retimed[which.max(retimed$us64 / retimed$us8), ]
mib <- if (args$quick) NA_real_ else {
  r <- one_route(worst_time$pattern)
  min(replicate(3, once(r, unit_path(worst_time$unit, 1048576))))
}
message(sprintf("R random search over %d tables: slowest at 8 KiB %s us (%s, unit \"%s\"); worst 64 KiB / 8 KiB %s (%s, unit \"%s\")",
                n_tables, fmt(worst_time$us8), worst_time$pattern, worst_time$unit,
                fmt(worst_growth$us64 / worst_growth$us8), worst_growth$pattern, worst_growth$unit))
saveRDS(list(tables = do.call(rbind, rows), search = list(tables = n_tables, retimed = retimed,
                                                           worst_time = worst_time, worst_growth = worst_growth,
                                                           mib_seconds = mib)),
        args$out)
