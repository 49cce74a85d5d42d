# Ctrl-C during a long lookup or insertion stops it with R's own interrupt and
# leaves the router as it was. A child R process runs the operation; the test
# sends it SIGINT once it has started.

run_and_interrupt <- function(setup, operation) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(brindle)",
    setup,
    "before <- format_router(r)",
    "cat('ready\\n')",
    sprintf("outcome <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')", operation),
    "cat(outcome, identical(format_router(r), before), count_paths(r), '\\n')"
  ), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                                 stdout = "|", stderr = "2>&1")
  on.exit(child$kill(), add = TRUE)
  output <- ""
  deadline <- Sys.time() + 60
  while (!grepl("ready", output) && child$is_alive() && Sys.time() < deadline) {
    child$poll_io(1000)
    output <- paste0(output, child$read_output())
  }
  expect_match(output, "ready")
  # Well inside the operation, which runs for far longer than the wait below
  # (a lookup of over ten seconds, an insertion of over a minute).
  Sys.sleep(0.5)
  child$interrupt()
  child$wait(5000)
  expect_false(child$is_alive())
  paste0(output, child$read_all_output())
}

test_that("Ctrl-C stops a long lookup and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  output <- run_and_interrupt(
    c("r <- create_router()",
      # A path that matches only at its end, after a search that the values
      # of the match make long.
      "for (c in c(letters, LETTERS, 0:9)) router_add_path(r, paste0('/:a+/z:b\\\\', c, 'x'), 'slow')",
      "path <- paste0('/q', strrep(paste0('/z', strrep('a', 15)), 200000), '/z0x')"),
    "router_find_handler(r, path)"
  )
  expect_match(output, "interrupted TRUE 62")
})

test_that("Ctrl-C stops a long insertion and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  output <- run_and_interrupt(
    c("r <- create_router()",
      "router_add_path(r, '/users/:id', 'user')",
      "pattern <- strrep('/:x', 1e7)"),
    "router_add_path(r, pattern, 'huge')"
  )
  expect_match(output, "interrupted TRUE 1")
})
