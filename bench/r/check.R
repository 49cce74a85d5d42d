# router_check() on every route set, cold (its first call compiles the
# table's program), and router_explain() on the github set's paths beside
# router_find_handler().
#
#   Rscript check.R --data=DIR --lib=RLIB --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(data = NULL, lib = NULL, out = "check.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
min_time <- if (args$quick) 0.2 else 2

build <- function(set) {
  r <- create_router()
  for (i in seq_along(set$routes)) router_add_path(r, set$routes[[i]], as.character(i - 1L))
  r
}

sets <- c("github", "github_full", "gplus", "parse", "static", "gen10k")
route_sets <- c(lapply(sets, function(name) read_set(args$data, name)), list(
  # Catch-alls and parameters inside segments: nine routes, sixteen thousand
  # states, two routes that no path reaches.
  list(name = "mixed_9", routes = c(
    "/:p+/:id/:name.:ext/users/*-*", "/*.css/*-*/b/files/*.css", "/:p+", "/:p*", "/+/*.css/:name.:ext/:a-:b/-:y",
    "/*/*.html/:slug.v:n/api", "/:p+/:p?/v1/:slug.v:n/*.css", "/:slug.v:n/*/:p?/*/v1", "/:x.json/users"
  ))
))
checks <- do.call(rbind, lapply(route_sets, function(set) {
  name <- set$name
  r <- build(set)
  start <- bench::hires_time()
  check <- router_check(r)
  cold <- bench::hires_time() - start
  again <- min(replicate(3, {
    start <- bench::hires_time()
    router_check(r)
    bench::hires_time() - start
  }))
  message(sprintf("router_check %-12s %5d routes: %s s cold, %s s again, %d states", name, nrow(check), fmt(cold),
                  fmt(again), as.integer(attr(check, "states"))))
  data.frame(set = name, routes = nrow(check), decided = sum(!is.na(check$reachable)),
             unreachable = sum(check$reachable %in% FALSE), states = attr(check, "states"),
             complete = isTRUE(attr(check, "complete")), cold_s = cold, again_s = again)
}))

github <- read_set(args$data, "github")
r <- build(github)
paths <- enough_paths(github$paths, 200)
invisible(router_explain(r, paths[[1]]))
times <- side_by_side(list(
  explain = lookup_loop(router_explain, r, paths),
  find = lookup_loop(router_find_handler, r, paths)
), min_time)
per_path <- times / length(paths) * 1e6
message(sprintf("router_explain on github: %s us a path (router_find_handler %s us)", fmt(per_path[["explain"]]),
                fmt(per_path[["find"]])))
saveRDS(list(checks = checks, explain_us = per_path[["explain"]], find_us = per_path[["find"]]), args$out)
