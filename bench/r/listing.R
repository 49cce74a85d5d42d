# Listing a router of the 100k generated routes (as.data.frame()), against
# adding those routes from R, in the same run.
#
#   Rscript listing.R --generated=DIR --lib=RLIB --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(generated = NULL, lib = NULL, out = "listing.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
min_time <- if (args$quick) 0.5 else 4

routes <- read_lines(file.path(args$generated, "gen100k.routes"))
ids <- as.character(seq_along(routes))
add_all <- compiler::cmpfun(function() {
  r <- create_router()
  for (i in seq_along(routes)) router_add_path(r, routes[[i]], ids[[i]])
  r
})
r <- add_all()
listed <- as.data.frame(r)
stopifnot(identical(listed$pattern, unique(routes)))
seconds <- side_by_side(list(add = add_all, list = function() as.data.frame(r)), min_time)

results <- list(routes = nrow(listed), add_ms = seconds[["add"]] * 1e3, list_ms = seconds[["list"]] * 1e3)
message(sprintf("R listing: %d routes in %s ms, adding them %s ms (%sx)", results$routes, fmt(results$list_ms),
                fmt(results$add_ms), fmt(results$list_ms / results$add_ms)))
saveRDS(results, args$out)
