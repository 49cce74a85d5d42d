# R code can run inside a long lookup or insertion: when it lets R check for
# Ctrl-C, R also runs its event handlers (here a Tcl callback). Such code may
# not change the router under the running routine (add or remove a route); it
# gets an R error.
test_that("an event handler cannot change a router while a lookup of it runs", {
  skip_on_os("windows")
  skip_if_not(capabilities("tcltk"))
  skip_if_not_installed("processx")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(brindle)",
    "suppressWarnings(library(tcltk))",
    "r <- create_router()",
    # A path that matches only at its end, after a search that the values
    # of the match make long (about a second).
    "for (c in c(letters, LETTERS, 0:9)) router_add_path(r, paste0('/:a+/z:b\\\\', c, 'x'), 'slow')",
    "path <- paste0('/q', strrep(paste0('/z', strrep('a', 15)), 20000), '/z0x')",
    "params <- paste0(':p', 1:300)",
    "during <- 'handler did not run'",
    "removing <- 'handler did not run'",
    "added <- function() {",
    "  during <<- tryCatch({",
    "    for (j in 1:300) router_add_path(r, paste0('/', paste(params[seq_len(j)], collapse = '-'), 'x'), 'new')",
    "    'added'",
    "  }, error = function(e) conditionMessage(e))",
    "  removing <<- tryCatch(router_remove_path(r, '/:x'), error = function(e) conditionMessage(e))",
    "  cat('count during:', count_paths(r), '\\n')",
    "}",
    "invisible(.Tcl(paste('after 200', .Tcl.callback(added))))",
    "found <- router_find_handler(r, path)",
    "cat('finished', found$id, count_paths(r), '\\n')",
    "cat(during, '\\n')",
    "cat('removing:', removing, '\\n')"
  ), script)
  result <- processx::run(file.path(R.home("bin"), "Rscript"), script, error_on_status = FALSE, timeout = 120)
  expect_equal(result$status, 0)
  expect_match(result$stdout, "count during: 62")
  expect_match(result$stdout, "finished slow 62")
  expect_match(result$stdout, "Router in use: a router_add_path or router_find_handler on it is still running",
               fixed = TRUE)
  expect_match(result$stdout,
               "removing: Router in use: a router_add_path or router_find_handler on it is still running",
               fixed = TRUE)
})
