# Input as large or as odd as an R user can send: every routine returns or
# raises a clear error, and the process survives to collect the router. The
# slow cases run from `make test-huge`, not in every `make test`.

test_that("a pattern of a million tokens is added, found, taken apart and dropped", {
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  # "/" and ":a" alternate: a million tokens, and a chain as deep below the root.
  pattern <- strrep("/:a", 500000)
  path <- strrep("/x", 500000)
  r <- router_with(c(pattern, "/short"), c("deep", "short"))
  expect_identical(count_paths(r), 2L)
  found <- router_find_handler(r, path)
  expect_identical(found$id, "deep")
  expect_identical(found$values, rep("x", 500000))
  expect_null(router_find_handler(r, paste0(path, "/")))
  # Its drawing would be terabytes: refused, not attempted.
  expect_error_message(format_router(r), "User function panicked: format_router")
  params <- path_params(pattern)
  expect_identical(params$keys, rep("a", 500000))
  expect_identical(params$glue, strrep("/{`a`}", 500000))
  rm(r)
  expect_no_error(gc())
})

test_that("an insertion that runs out of memory leaves the router as it was", {
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  # ASan reserves more address space than the limit below allows.
  skip_if(grepl("asan", Sys.getenv("LD_PRELOAD")), "AddressSanitizer cannot run under a memory limit")
  # In a child R limited to about 900 MB, three million "/:x" segments need
  # more memory than there is; what was built of them must go again.
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(brindle)",
    "r <- create_router()",
    "router_add_path(r, '/users/:id', 'u')",
    "before <- format_router(r)",
    "message <- tryCatch({ router_add_path(r, strrep('/:x', 3e6), 'huge'); 'added' }, error = conditionMessage)",
    "unchanged <- identical(format_router(r), before)",
    "count <- count_paths(r)",
    "# The router goes on as if the failed insertion had never been tried.",
    "router_add_path(r, '/users/:id/posts', 'p')",
    "fresh <- create_router()",
    "router_add_path(fresh, '/users/:id', 'u')",
    "router_add_path(fresh, '/users/:id/posts', 'p')",
    "cat(message, unchanged, count, identical(format_router(r), format_router(fresh)), sep = '\\n')"
  ), script)
  out <- system2("bash", c("-c", shQuote('ulimit -v 900000 && exec "$0" --vanilla "$1"'),
                           file.path(R.home("bin"), "Rscript"), script),
                 stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  expect_identical(out, c("User function panicked: router_add_path", "TRUE", "1", "TRUE"))
})

test_that("an R error while building a result leaves the router usable", {
  # A route whose text is several times the R memory the limit leaves free:
  # building the R string fails inside R, and R's error must travel out
  # through the call without losing the router.
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  trigger_mb <- gc()["Vcells", 4]
  r <- create_router()
  router_add_path(r, paste0("/", strrep("a", ceiling(trigger_mb / 3 * 2^20))), "big")
  router_add_path(r, "/small", "small")
  g <- gc()
  skip_if(g["Vcells", 4] > trigger_mb, "the garbage collector's trigger moved")
  old <- mem.maxVSize()
  on.exit(mem.maxVSize(old))
  mem.maxVSize(ceiling(g["Vcells", 4]))
  expect_error(format_router(r), "vector memory")
  mem.maxVSize(old)
  expect_identical(count_paths(r), 2L)
  expect_identical(router_find_handler(r, "/small")$id, "small")
  expect_gt(nchar(format_router(r)), trigger_mb * 2^20)
})

test_that("a path of ten million bytes is matched, captured and stored", {
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  long <- strrep("x", 1e7)
  r <- router_with(c("/files/*", "/:name.json", "/a/:b+/c"), c("files", "json", "plus"))
  expect_identical(router_find_handler(r, paste0("/files/", long)), list(id = "files", keys = "*1", values = long))
  expect_identical(router_find_handler(r, paste0("/", long, ".json"))$values, long)
  expect_identical(router_find_handler(r, paste0("/a/", long, "/c"))$values, long)
  expect_null(router_find_handler(r, paste0("/", long)))
  expect_null(router_find_handler(r, paste0("/a/", long)))
  router_add_path(r, paste0("/", long, "/:id"), long)
  expect_identical(count_paths(r), 4L)
  expect_identical(router_find_handler(r, paste0("/", long, "/7")), list(id = long, keys = "id", values = "7"))
  expect_gt(nchar(format_router(r), type = "bytes"), 2e7)
  expect_identical(path_params(paste0(long, ":id"))$glue, paste0(long, "{`id`}"))
  rm(r)
  expect_no_error(gc())
})

test_that("a hundred thousand routes are stored, found, listed and drawn", {
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  n <- 100000L
  patterns <- sprintf("/users/%d/:item/caf\u00e9\\:x", seq_len(n))
  r <- router_with(patterns, sprintf("r\"%d", seq_len(n)))
  expect_identical(count_paths(r), n)
  for (i in c(1L, 9L, 10L, 54321L, n)) {
    expect_identical(router_find_handler(r, sprintf("/users/%d/books/caf\u00e9:x", i)),
                     list(id = sprintf("r\"%d", i), keys = "item", values = "books"))
  }
  expect_null(router_find_handler(r, sprintf("/users/%d/books/caf\u00e9:x", n + 1L)))
  routes <- as.data.frame(r)
  expect_identical(routes$pattern, patterns)
  expect_identical(routes$id[[n]], sprintf("r\"%d", n))
  expect_identical(routes$keys[[n]], "item")
  lines <- format(r)
  expect_length(lines, 23)
  expect_identical(lines[[1]], "<BrindleRouter> 100000 routes")
  expect_identical(lines[[3]], "     0  /users/1/:item/caf\u00e9\\:x   r\"1")
  expect_identical(lines[[23]], "# ... and 99980 more routes: as.data.frame() lists them all")
  text <- format_router(r)
  expect_true(startsWith(text, "Turnout { id: 100000, routes: [(\"r\\\"1\", "))
  expect_true(endsWith(text, "\n }"))
  rm(r)
  expect_no_error(gc())
})

test_that("bytes that are not UTF-8 in patterns, paths and ids route or fail cleanly", {
  r <- create_router()
  router_add_path(r, paste0("/", bytes(0xff, 0xfe), "/:id"), bytes(0xc3))
  router_add_path(r, paste0("/x/:", bytes(0xe9)), "bad name")
  router_add_path(r, "/y/:v", bytes(0x61, 0x80))
  router_add_path(r, "/m/:a/:b", "mixed")
  expect_identical(count_paths(r), 4L)

  # The first lookup of a route makes its strings; the second reads the kept ones.
  for (round in 1:2) {
    found <- router_find_handler(r, paste0("/", bytes(0xff, 0xfe), "/ok"))
    expect_identical(charToRaw(found$id), as.raw(0xc3))
    expect_identical(found[c("keys", "values")], list(keys = "id", values = "ok"))
    # A pair whose name or value is not UTF-8 is left out.
    expect_identical(router_find_handler(r, "/x/ok"), list(id = "bad name", keys = character(0), values = character(0)))
    found <- router_find_handler(r, paste0("/y/", bytes(0xe9)))
    expect_identical(charToRaw(found$id), as.raw(c(0x61, 0x80)))
    expect_identical(found[c("keys", "values")], list(keys = character(0), values = character(0)))
    expect_identical(router_find_handler(r, paste0("/m/", bytes(0xe9), "/ok")),
                     list(id = "mixed", keys = "b", values = "ok"))
    expect_null(router_find_handler(r, bytes(0xff)))
  }

  # The text shows each broken sequence as U+FFFD and is itself valid UTF-8.
  text <- format_router(r)
  expect_true(validUTF8(text))
  expect_match(text, "\ufffd", fixed = TRUE)

  expect_error_message(path_params(paste0("/", bytes(0xff), "/:id")), "User function panicked: path_params")
  expect_error_message(path_params(paste0("/:", bytes(0xc3))), "User function panicked: path_params")
  expect_identical(path_params("/:id")$keys, "id")
  rm(r)
  expect_no_error(gc())
})
