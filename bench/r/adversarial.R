# Adversarial tables from R: catch-alls and segment parameters followed by
# literal text against long paths, and the table of every route of d segments
# each "a" or ":p", against a path that runs down all of them.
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

time_lookup <- function(name, r, path) {
  stopifnot(is.null(router_find_handler(r, path)))
  m <- measure(function() router_find_handler(r, path), min_time)
  message(sprintf("R adversarial %-16s %6d bytes: %s us", name, nchar(path, "bytes"), fmt(m$seconds * 1e6)))
  data.frame(table = name, path_bytes = nchar(path, "bytes"), routes = count_paths(r), us = m$seconds * 1e6)
}

rows <- list()
tables <- list(
  one_or_more_x = list(pattern = "/:a+x:b+x:c+x:d+x:e+y", prefix = "/", fill = "x"),
  normal_dash = list(pattern = "/n/:a-:b-:c-:d-:e.z", prefix = "/n/", fill = "-"),
  zero_or_more_x = list(pattern = "/z/*x*x*x*x*y", prefix = "/z/", fill = "x")
)
for (name in names(tables)) {
  t <- tables[[name]]
  r <- one_route(t$pattern)
  for (length in c(1024, 8192, 65536)) {
    path <- paste0(t$prefix, strrep(t$fill, length - nchar(t$prefix)))
    rows[[length(rows) + 1]] <- time_lookup(name, r, path)
  }
}
for (depth in c(12, 16)) {
  r <- all_subsets(depth)
  rows[[length(rows) + 1]] <- time_lookup(paste0("subsets_", depth), r, paste0(strrep("/a", depth), "/nomatch"))
}
saveRDS(do.call(rbind, rows), args$out)
