# R-level lookups: brindle's router_find_handler against plumber's route
# selection and against the floor routine, per route set; .Call by symbol
# against by name; R allocations per lookup.
#
#   Rscript lookup.R --data=DIR --lib=RLIB --floor=floor.so --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(data = "../shared/bench", lib = NULL, floor = NULL, out = "lookup.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
suppressPackageStartupMessages(library(plumber))
min_time <- if (args$quick) 0.05 else 0.5
sets <- c("github", "github_full", "gplus", "parse", "static", "gen10k")
# Route selection in plumber walks every endpoint; 10k of them take too long.
plumber_sets <- c("github", "github_full", "gplus", "parse", "static")

floor_dll <- dyn.load(args$floor)
floor_plan <- getNativeSymbolInfo("floor_plan", floor_dll)
floor_find_symbol <- getNativeSymbolInfo("floor_find", floor_dll)
floor_find <- compiler::cmpfun(function(router, path) .Call(floor_find_symbol, router, path))

# plumber has no find call of its own: the endpoint that serves a request is
# the first whose canServe() accepts it, and its getPathParams() gives the
# parameters. Its patterns write parameters as <name> and know no catch-all.
plumber_router <- function(routes) {
  pr <- plumber::pr()
  for (route in routes) {
    plumber::pr_get(pr, gsub(":([A-Za-z0-9_]+)\\*?", "<\\1>", route), function() NULL)
  }
  pr$endpoints[["__no-preempt__"]]
}
plumber_find <- compiler::cmpfun(function(endpoints, path) {
  req <- new.env()
  req$REQUEST_METHOD <- "GET"
  req$PATH_INFO <- path
  for (i in seq_along(endpoints)) {
    endpoint <- endpoints[[i]]
    if (endpoint$canServe(req)) return(list(index = i, params = endpoint$getPathParams(path)))
  }
  NULL
})

results <- list(sets = list())
for (name in sets) {
  set <- read_set(args$data, name)
  n <- length(set$paths)
  r <- create_router()
  for (i in seq_len(n)) router_add_path(r, set$routes[[i]], as.character(i))
  found <- lapply(set$paths, function(p) router_find_handler(r, p))
  misrouted <- sum(vapply(seq_len(n), function(i) !identical(found[[i]]$id, as.character(i)), TRUE))
  plan <- floor_plan_for(floor_plan, found, set$paths)
  floored <- lapply(set$paths, function(p) floor_find(plan, p))
  stopifnot(identical(floored, found))

  timed <- enough_paths(set$paths)
  seconds <- side_by_side(list(brindle = lookup_loop(router_find_handler, r, timed),
                               floor = lookup_loop(floor_find, plan, timed)), min_time)
  row <- list(routes = n, misrouted = misrouted,
              brindle_us = seconds[["brindle"]] / length(timed) * 1e6,
              floor_us = seconds[["floor"]] / length(timed) * 1e6)

  if (name %in% plumber_sets) {
    endpoints <- plumber_router(set$routes)
    chosen <- vapply(set$paths, function(p) {
      hit <- plumber_find(endpoints, p)
      if (is.null(hit)) NA_integer_ else hit$index
    }, 1L, USE.NAMES = FALSE)
    # One lookup takes up to milliseconds here: each path is a round of its
    # own, and the figure is the mean over the paths of their fastest rounds.
    per_path <- vapply(set$paths, function(p) {
      measure(function() plumber_find(endpoints, p), if (args$quick) 0 else min_time / 50)$seconds
    }, 1, USE.NAMES = FALSE)
    row$plumber_us <- mean(per_path) * 1e6
    row$plumber_misrouted <- sum(is.na(chosen) | chosen != seq_len(n))
  }
  results$sets[[name]] <- row
  message(sprintf("R %-12s brindle %s us, floor %s us%s", name, fmt(row$brindle_us), fmt(row$floor_us),
                  if (is.null(row$plumber_us)) "" else
                    sprintf(", plumber %s us (%d of %d elsewhere)", fmt(row$plumber_us), row$plumber_misrouted, n)))
}

# The wrapper script in both forms, each evaluated where the package's own
# functions live, so that the symbols resolve as they do in the package.
wrappers <- function(use_symbols) {
  text <- .Call("wrap__make_brindle_wrappers", use_symbols, "brindle", PACKAGE = "brindle")
  env <- new.env(parent = asNamespace("brindle"))
  eval(parse(text = text, keep.source = FALSE), env)
  compiler::cmpfun(env$router_find_handler)
}
set <- read_set(args$data, "github")
r <- create_router()
for (i in seq_along(set$routes)) router_add_path(r, set$routes[[i]], as.character(i))
by_symbol <- wrappers(TRUE)
by_name <- wrappers(FALSE)
stopifnot(identical(by_symbol(r, set$paths[[1]]), by_name(r, set$paths[[1]])))
n <- length(set$paths)
timed <- enough_paths(set$paths)
seconds <- side_by_side(list(symbol = lookup_loop(by_symbol, r, timed),
                             name = lookup_loop(by_name, r, timed)), 2 * min_time)
results$call <- list(symbol_us = seconds[["symbol"]] / length(timed) * 1e6,
                     name_us = seconds[["name"]] / length(timed) * 1e6)
message(sprintf("R .Call by symbol %s us, by name %s us", fmt(results$call$symbol_us), fmt(results$call$name_us)))

# The cost of the loop itself, for reading the figures above.
results$loop_us <- measure(lookup_loop(function(router, path) NULL, r, timed), min_time)$seconds / length(timed) * 1e6

saveRDS(results, args$out)
