# Ctrl-C during a long call stops it with R's own interrupt, soon, and leaves
# the router as it was. A child R process runs the operation; the test sends
# it SIGINT once it has started, and reads how long the operation ran.

run_and_interrupt <- function(setup, operation, state = "format_router(r)") {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "library(brindle)",
    setup,
    sprintf("before <- %s", state),
    "cat('ready\\n')",
    "start <- Sys.time()",
    sprintf("outcome <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')", operation),
    "ran <- as.numeric(Sys.time() - start, units = 'secs')",
    sprintf("cat(outcome, identical(%s, before), count_paths(r), sprintf('ran %%.2f', ran), '\\n')", state)
  ), script)
  child <- processx::process$new(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                                 stdout = "|", stderr = "2>&1")
  on.exit(child$kill(), add = TRUE)
  output <- ""
  deadline <- Sys.time() + 120
  while (!grepl("ready", output) && child$is_alive() && Sys.time() < deadline) {
    child$poll_io(200)
    output <- paste0(output, child$read_output())
  }
  expect_match(output, "ready")
  ready <- Sys.time()
  # Well inside the operation, which runs for far longer than it takes the
  # interrupt to act (each operation's own comment says how long).
  Sys.sleep(0.5)
  signalled <- as.numeric(Sys.time() - ready, units = "secs")
  child$interrupt()
  child$wait(20000)
  expect_false(child$is_alive())
  output <- paste0(output, child$read_all_output())
  ran <- as.numeric(sub("^.*ran ([0-9.]+).*$", "\\1", output))
  # Time from the interrupt to the end of the operation.
  list(output = output, after_interrupt = ran - signalled)
}

# The checks come well within a second (0.01 to 0.5 s on a loaded machine
# with two cores); the operations run for several seconds more, and an
# operation that changes the router would have changed it.
expect_stopped <- function(run, count) {
  expect_match(run$output, paste("interrupted TRUE", count))
  expect_lt(run$after_interrupt, 3)
}

test_that("Ctrl-C stops a long lookup and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  run <- run_and_interrupt(
    c("r <- create_router()",
      # A path that matches only at its end, after a search that the values
      # of the match make long.
      "for (c in c(letters, LETTERS, 0:9)) router_add_path(r, paste0('/:a+/z:b\\\\', c, 'x'), 'slow')",
      "path <- paste0('/q', strrep(paste0('/z', strrep('a', 15)), 200000), '/z0x')"),
    "router_find_handler(r, path)"
  )
  expect_stopped(run, 62)
})

test_that("Ctrl-C stops a long insertion, its parse or its names, and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # Insertions of over ten seconds: ten million parameters of one name, and
  # two million of names all new to the router.
  for (pattern in c("strrep('/:x', 1e7)", "paste0('/:n', seq_len(2e6), collapse = '')")) {
    run <- run_and_interrupt(
      c("r <- create_router()",
        "router_add_path(r, '/users/:id', 'user')",
        sprintf("pattern <- %s", pattern)),
      "router_add_path(r, pattern, 'huge')",
      state = "list(format_router(r), as.data.frame(r))"
    )
    expect_stopped(run, 1)
  }
})

test_that("Ctrl-C stops router_check() and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # States that remember which of the last 22 bytes were an "a": millions of
  # them, seconds of checking.
  run <- run_and_interrupt(
    c("r <- create_router()",
      "router_add_path(r, paste0('/*a', paste0(':p', 1:22, collapse = '')), 'many')",
      "router_add_path(r, '/**', 'never')"),
    "router_check(r)"
  )
  expect_stopped(run, 2)
})

test_that("Ctrl-C stops format_router() of a large table", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # Ids of ten million characters to quote: several seconds each.
  run <- run_and_interrupt(
    c("r <- create_router()",
      "id <- strrep('\\u00e9', 1e7)",
      "for (i in 1:3) router_add_path(r, paste0('/r', i), id)"),
    "format_router(r)",
    state = "list(count_paths(r), router_find_handler(r, '/r1')$id == id)"
  )
  expect_stopped(run, 3)
})

test_that("Ctrl-C stops the listing of a large table", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # Sixty ids of five million characters: over five seconds to list.
  run <- run_and_interrupt(
    c("r <- create_router()",
      "id <- strrep('\\u00e9', 5e6)",
      "for (i in 1:60) router_add_path(r, paste0('/r', i), id)"),
    "as.data.frame(r)",
    state = "list(count_paths(r), router_find_handler(r, '/r60')$id == id)"
  )
  expect_stopped(run, 60)
})

test_that("Ctrl-C stops a removal that builds the tree anew, and leaves the router as it was", {
  skip_on_os("windows")
  skip_if_not_installed("processx")
  # The empty pattern's route hangs below the root as its key was, so taking
  # out a route that begins with "/" builds the tree anew: four million
  # tokens, several seconds.
  run <- run_and_interrupt(
    c("r <- create_router()",
      "router_add_path(r, '/users/:id', 'user')",
      "router_add_path(r, '', 'root')",
      "big <- strrep('/:p', 2.5e5)",
      "for (i in 1:8) router_add_path(r, paste0('/b', i, big), 'big')"),
    "router_remove_path(r, '/users/:id')",
    state = "as.data.frame(r)"
  )
  expect_stopped(run, 10)
})

test_that("setTimeLimit() stops format_router() of a large table as Ctrl-C does", {
  r <- create_router()
  id <- strrep("\u00e9", 1e7)
  for (i in 1:3) router_add_path(r, paste0("/r", i), id)
  started <- Sys.time()
  message <- tryCatch({
    setTimeLimit(elapsed = 0.5, transient = TRUE)
    format_router(r)
    "finished"
  }, error = conditionMessage)
  setTimeLimit()
  expect_match(message, "reached elapsed time limit")
  # The text takes several seconds to make.
  expect_lt(as.numeric(Sys.time() - started, units = "secs"), 3)
  expect_identical(count_paths(r), 3L)
})
