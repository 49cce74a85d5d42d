# route_request() against router_find_handler() on the github set's paths as
# GET requests, timed in alternating rounds; and the checks and decoding of
# long paths, against R's URLdecode().
#
#   Rscript http.R --data=DIR --lib=RLIB --out=FILE [--quick=1]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))), "common.R"))

args <- bench_args(list(data = "../shared/bench", lib = NULL, out = "http.rds", quick = "0"))
library(brindle, lib.loc = args$lib)
min_time <- if (args$quick) 0.05 else 0.5

set <- read_set(args$data, "github")
r <- create_router()
for (i in seq_along(set$routes)) router_add_path(r, set$routes[[i]], as.character(i))
routers <- list(GET = r, POST = create_router(), DELETE = create_router())
answers <- lapply(set$paths, function(p) route_request(routers, "GET", p))
stopifnot(all(vapply(answers, `[[`, 1L, "status") == 200L))
stopifnot(identical(vapply(answers, `[[`, "", "id"), as.character(seq_along(set$paths))))

timed <- enough_paths(set$paths)
request_loop <- compiler::cmpfun(function() for (p in timed) route_request(routers, "GET", p))
seconds <- side_by_side(list(find = lookup_loop(router_find_handler, r, timed), request = request_loop), min_time)
results <- list(github = list(
  paths = length(set$paths),
  find_us = seconds[["find"]] / length(timed) * 1e6,
  request_us = seconds[["request"]] / length(timed) * 1e6
))
message(sprintf("R route_request %s us, router_find_handler %s us (%sx)", fmt(results$github$request_us),
                fmt(results$github$find_us), fmt(results$github$request_us / results$github$find_us)))

# Long paths to a catch-all: plain text, and escapes of two- and three-byte
# characters, spaces and slashes. The lookup alone is timed too, so that the
# checks and decoding show as the difference.
files <- create_router()
router_add_path(files, "/files/*", "file")
long_routers <- list(GET = files)
units <- c(plain = "abcdefgh/", escaped = "%C3%A9%E2%82%AC%20%2F")
# A path of whole units, at most `bytes` bytes long.
long_path <- function(unit, bytes) paste0("/files/", strrep(unit, (bytes - 7) %/% nchar(unit)))
long <- list()
for (unit in names(units)) {
  for (bytes in c(8192, 65536)) {
    path <- long_path(units[[unit]], bytes)
    stopifnot(route_request(long_routers, "GET", path)$status == 200L)
    s <- side_by_side(list(find = function() router_find_handler(files, path),
                           request = function() route_request(long_routers, "GET", path)), min_time)
    long[[length(long) + 1]] <- data.frame(unit = unit, bytes = nchar(path), find_us = s[["find"]] * 1e6,
                                           request_us = s[["request"]] * 1e6)
  }
}
results$long <- do.call(rbind, long)
print(results$long)

# R's own decoder, once, on the 64 KB escaped value.
value <- substring(long_path(units[["escaped"]], 65536), nchar("/files/") + 1)
seconds_urldecode <- if (args$quick) NA_real_ else system.time(utils::URLdecode(value))[["elapsed"]]
results$urldecode <- list(bytes = nchar(value), seconds = seconds_urldecode)
message(sprintf("URLdecode of %d bytes: %s s", nchar(value), fmt(seconds_urldecode)))

saveRDS(results, args$out)
