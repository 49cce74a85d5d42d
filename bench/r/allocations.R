# R allocations per lookup: brindle's router_find_handler against the floor
# routine, whose result has the same shape and sizes, and against a call that
# does nothing. Run with a heap large enough that no collection happens while
# a loop runs (R_NSIZE, R_VSIZE): R's peak use then counts every allocation.
#
#   Rscript allocations.R --data=DIR --lib=RLIB --floor=floor.so --out=FILE
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(data = "../shared/bench", lib = NULL, floor = NULL, out = "allocations.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
floor_dll <- dyn.load(args$floor)
floor_plan <- getNativeSymbolInfo("floor_plan", floor_dll)
floor_find_symbol <- getNativeSymbolInfo("floor_find", floor_dll)
floor_find <- compiler::cmpfun(function(router, path) .Call(floor_find_symbol, router, path))
nothing <- compiler::cmpfun(function(router, path) NULL)

# Cells and bytes allocated per call of `find` over `paths`.
allocated <- function(find, router, paths) {
  loop <- lookup_loop(find, router, paths)
  loop()
  before <- gc(reset = TRUE)
  loop()
  after <- gc()
  # Columns 1 and 5 of gc(): cells in use, and the most in use since the reset.
  grown <- (after[, 5] - before[, 1]) / length(paths)
  c(nodes = grown[["Ncells"]], vector_bytes = grown[["Vcells"]] * 8)
}

results <- list()
for (name in c("github", "gen10k")) {
  set <- read_set(args$data, name)
  r <- create_router()
  for (i in seq_along(set$routes)) router_add_path(r, set$routes[[i]], as.character(i))
  paths <- rep(set$paths, length.out = 20000)
  plan <- floor_plan_for(floor_plan, lapply(paths, function(p) router_find_handler(r, p)), paths)
  rows <- rbind(brindle = allocated(router_find_handler, r, paths),
                floor = allocated(floor_find, plan, paths),
                empty_call = allocated(nothing, r, paths))
  results[[name]] <- rows
  message(sprintf("R allocations %s: brindle %.2f cells + %.1f bytes, floor %.2f cells + %.1f bytes per lookup",
                  name, rows["brindle", 1], rows["brindle", 2], rows["floor", 1], rows["floor", 2]))
}
saveRDS(results, args$out)
