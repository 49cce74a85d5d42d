test_that("a router handle is a classed external pointer", {
  r <- create_router()
  expect_identical(typeof(r), "externalptr")
  expect_identical(class(r), "BrindleRouter")
  expect_identical(count_paths(r), 0L)
})

test_that("routes are added, replaced and found", {
  r <- create_router()
  other <- create_router()
  steps <- list(
    list(pattern = "/users/:id", id = "u1", count = 1L, found = list(id = "u1", keys = "id", values = "42")),
    list(pattern = "/users/:id", id = "u2", count = 1L, found = list(id = "u2", keys = "id", values = "42")),
    list(pattern = "/users/:name", id = "u3", count = 1L, found = list(id = "u3", keys = "name", values = "42")),
    list(pattern = "/about", id = "", count = 2L, found = list(id = "u3", keys = "name", values = "42"))
  )
  for (step in steps) {
    expect_null(router_add_path(r, step$pattern, step$id))
    expect_identical(count_paths(r), step$count)
    expect_identical(router_find_handler(r, "/users/42"), step$found)
  }
  expect_identical(router_find_handler(r, "/about"), list(id = "", keys = character(0), values = character(0)))
  expect_null(router_find_handler(r, "/nowhere"))
  expect_identical(count_paths(other), 0L)
})

test_that("repeated lookups answer from kept strings that follow every change of a route", {
  # A route's first lookup keeps its strings and later ones reuse them, up to
  # eight pairs; each step looks its path up twice, with a collection between.
  r <- create_router()
  eight <- paste0("/e", paste0("/:", letters[1:8], collapse = ""))
  nine <- paste0("/n", paste0("/:", letters[1:9], collapse = ""))
  renamed <- paste0("/e", paste0("/:", letters[19:26], collapse = ""))
  steps <- list(
    list(eight, "e1", "/e/1/2/3/4/5/6/7/8", list(id = "e1", keys = letters[1:8], values = as.character(1:8))),
    list(nine, "n1", "/n/1/2/3/4/5/6/7/8/9", list(id = "n1", keys = letters[1:9], values = as.character(1:9))),
    list(eight, "e2", "/e/1/2/3/4/5/6/7/8", list(id = "e2", keys = letters[1:8], values = as.character(1:8))),
    list(renamed, "e3", "/e/1/2/3/4/5/6/7/8", list(id = "e3", keys = letters[19:26], values = as.character(1:8))),
    list(eight, "e4", paste0("/e/1/2/", bytes(0xe9), "/4/5/6/7/8"),
         list(id = "e4", keys = letters[c(1:2, 4:8)], values = as.character(c(1:2, 4:8)))),
    list(paste0("/e/:a/:", bytes(0xff), "/:c/:d/:e/:f/:g/:h"), "e5", "/e/1/2/3/4/5/6/7/8",
         list(id = "e5", keys = letters[c(1, 3:8)], values = as.character(c(1, 3:8))))
  )
  for (step in steps) {
    router_add_path(r, step[[1]], step[[2]])
    for (round in 1:2) {
      expect_identical(router_find_handler(r, step[[3]]), step[[4]], label = paste(step[[2]], "round", round))
      invisible(gc())
    }
  }
  expect_identical(count_paths(r), 2L)
})

test_that("router_add_path prints nothing", {
  r <- create_router()
  expect_invisible(router_add_path(r, "/a", "a"))
  expect_output(print(router_find_handler(r, "/a")), "\\$id")
  expect_silent(router_add_path(r, "/b", "b"))
})

test_that("copies of a handle share one router", {
  r <- create_router()
  r2 <- r
  router_add_path(r2, "/a", "x")
  expect_identical(count_paths(r), 1L)
  expect_identical(router_find_handler(r, "/a")$id, "x")
})

test_that("format_router gives one string", {
  text <- format_router(create_router())
  expect_type(text, "character")
  expect_length(text, 1)
})

test_that("non-ASCII results are marked UTF-8", {
  r <- create_router()
  router_add_path(r, "/caf\u00e9/:cl\u00e9", "\u00fcber")
  found <- router_find_handler(r, "/caf\u00e9/cr\u00e8me")
  expect_identical(found, list(id = "\u00fcber", keys = "cl\u00e9", values = "cr\u00e8me"))
  for (text in c(found$id, found$keys, found$values, format_router(r))) {
    expect_identical(Encoding(text), "UTF-8")
  }
  expect_identical(Encoding(router_find_handler(r, "/caf\u00e9/x")$values), "unknown")
})

test_that("routers are freed by the garbage collector and at exit", {
  keep <- create_router()
  router_add_path(keep, "/kept", "kept")
  for (i in 1:200) {
    r <- create_router()
    router_add_path(r, paste0("/", i), "x")
  }
  rm(r)
  gc()
  expect_identical(router_find_handler(keep, "/kept")$id, "kept")

  # The finaliser runs again at exit, where R has already torn down much.
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(brindle)",
    "routers <- lapply(1:50, function(i) { r <- create_router(); router_add_path(r, '/a/:b', 'x'); r })",
    "invisible(gc())",
    "cat('done')"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE)
  expect_identical(attr(out, "status"), NULL)
  expect_identical(out, "done")
})

test_that("strings marked latin1 are taken as the UTF-8 text they stand for", {
  latin1 <- function(text) {
    x <- iconv(text, "UTF-8", "latin1")
    Encoding(x) <- "latin1"
    x
  }
  r <- create_router()
  router_add_path(r, latin1("/caf\u00e9/:cl\u00e9"), latin1("\u00fcber"))
  router_add_path(r, "/th\u00e9/:x", "tea")
  expect_identical(
    router_find_handler(r, latin1("/caf\u00e9/cr\u00e8me")),
    list(id = "\u00fcber", keys = "cl\u00e9", values = "cr\u00e8me")
  )
  expect_identical(router_find_handler(r, latin1("/th\u00e9/vert"))$id, "tea")
  expect_identical(path_params(latin1("/:cl\u00e9"))$keys, "cl\u00e9")
})
