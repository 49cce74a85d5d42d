# Removing one route from a router of the 10k generated routes, against
# adding those 10k routes from R, in the same run. Each round takes out a
# batch of routes spread over the table, one removal at a time, and puts them
# back afterwards (untimed); the fastest round counts.
#
#   Rscript removal.R --data=DIR --lib=RLIB --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(data = "../shared/bench", lib = NULL, out = "removal.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
min_time <- if (args$quick) 0.2 else 2

routes <- read_set(args$data, "gen10k")$routes
ids <- as.character(seq_along(routes))
add_all <- compiler::cmpfun(function() {
  r <- create_router()
  for (i in seq_along(routes)) router_add_path(r, routes[[i]], ids[[i]])
  r
})
add_seconds <- measure(add_all, min_time)$seconds

r <- add_all()
set.seed(22)
batch <- sample(length(routes), 50)
rounds <- if (args$quick) 5 else 40
per_removal <- Inf
for (round in seq_len(rounds)) {
  listed <- as.data.frame(r)
  chosen <- listed[batch, ]
  started <- bench::hires_time()
  for (pattern in chosen$pattern) router_remove_path(r, pattern)
  seconds <- (bench::hires_time() - started) / nrow(chosen)
  per_removal <- min(per_removal, seconds)
  for (i in seq_len(nrow(chosen))) router_add_path(r, chosen$pattern[[i]], chosen$id[[i]])
}
stopifnot(count_paths(r) == length(unique(routes)))

results <- list(routes = length(routes), add_ms = add_seconds * 1e3, remove_us = per_removal * 1e6)
message(sprintf("R removal: %s us per route from %d, adding them all %s ms (%s%%)", fmt(results$remove_us),
                results$routes, fmt(results$add_ms), fmt(100 * results$remove_us / 1e3 / results$add_ms)))
saveRDS(results, args$out)
