test_that("a route goes by a pattern of its shape, and its id comes back invisibly", {
  patterns <- c("/users/:id", "/files/*", "/files/*/meta", "/a")
  r <- router_with(patterns, c("u", "f", "m", "a"))
  expect_null(router_find_handler(r, "/files/x/y"))
  removed <- withVisible(router_remove_path(r, "/files/:rest*/meta"))
  expect_identical(removed, list(value = "m", visible = FALSE))
  # The catch-all that the route continued matches again; the routes after it
  # moved down by one.
  expect_identical(router_find_handler(r, "/files/x/y")$id, "f")
  expect_identical(count_paths(r), 3L)
  expect_identical(as.data.frame(r)$route, 0:2)
  expect_identical(as.data.frame(r)$id, c("u", "f", "a"))
  expect_identical(format_router(r), format_router(router_with(patterns[-3], c("u", "f", "a"))))
})

test_that("a shape no route has gives NULL, invisibly, and changes nothing", {
  r <- router_with(c("/users/:id", "/a\\:b", ""), c("u", "colon", "root"))
  before <- format_router(r)
  for (shape in c("/users", "/users/:id?", "/a:b", "/x", "/users/:id/x")) {
    none <- withVisible(router_remove_path(r, shape))
    expect_identical(none, list(value = NULL, visible = FALSE), label = shape)
  }
  expect_identical(format_router(r), before)
  # The empty pattern's route is the root's.
  expect_identical(router_remove_path(r, ""), "root")
  expect_null(router_remove_path(create_router(), ""))
})

test_that("every copy of the handle sees the removal, and lookups keep their ids right", {
  r <- router_with(sprintf("/r%d/:x", 1:6), sprintf("id%d", 1:6))
  # The first lookups keep each route's id string; the later routes' move
  # down with them.
  for (i in 1:6) router_find_handler(r, sprintf("/r%d/v", i))
  copy <- r
  expect_identical(router_remove_path(copy, "/r2/:y"), "id2")
  gc()
  router_add_path(r, "/new/:x", "fresh")
  found <- vapply(c(1, 3:6), function(i) router_find_handler(r, sprintf("/r%d/v", i))$id, "")
  expect_identical(found, sprintf("id%d", c(1, 3:6)))
  expect_identical(router_find_handler(r, "/new/v")$id, "fresh")
  expect_identical(as.data.frame(r)$id, c(sprintf("id%d", c(1, 3:6)), "fresh"))
})

# The steps that do not hold are gathered and compared once: one expectation
# per step costs more than the step.
test_that("removals leave what a new router of the remaining patterns gives", {
  set.seed(22)
  wrong <- character()
  pieces <- c("/", "/", "a", "b", "-", ".", "\\:", ":p", ":q?", ":r+", "*", "/:s", "/*")
  for (round in 1:40) {
    patterns <- unique(replicate(8, paste0("/", paste(sample(pieces, sample(1:5, 1), TRUE), collapse = ""))))
    r <- router_with(patterns, paste0("id", seq_along(patterns)))
    paths <- c(vapply(patterns, function(p) gsub("[:*+?\\\\]", "", p), ""), "/a", "/a/b", "/ab-x.y")
    while (count_paths(r) > 0) {
      routes <- as.data.frame(r)
      gone <- sample(nrow(routes), 1)
      removed <- router_remove_path(r, routes$pattern[[gone]])
      fresh <- router_with(routes$pattern[-gone], routes$id[-gone])
      look_up <- function(router) lapply(paths, function(path) router_find_handler(router, path))
      step <- sprintf("%s less %s", paste(routes$pattern, collapse = " "), routes$pattern[[gone]])
      if (!identical(removed, routes$id[[gone]])) wrong <- c(wrong, paste(step, ": the id"))
      if (!identical(format_router(r), format_router(fresh))) wrong <- c(wrong, paste(step, ": the table"))
      if (!identical(look_up(r), look_up(fresh))) wrong <- c(wrong, paste(step, ": the lookups"))
    }
  }
  expect_identical(wrong, character())
})

test_that("bad arguments are errors that change nothing", {
  r <- router_with("/a", "a")
  expect_error_message(router_remove_path("r", "/a"), "Expected ExternalPtr got Strings")
  expect_error_message(router_remove_path(r, NA), "Must not be NA.")
  expect_error_message(router_remove_path(r, c("/a", "/b")), "Expected Scalar, got Strings")
  expect_error_message(router_remove_path(r, 1), "Expected Strings got Doubles")
  expect_error_message(router_remove_path(foreign_pointer(), "/a"),
                       "Incorrect external pointer type brindle::BrindleRouter")
  expect_error_message(router_remove_path(saved_handle(r), "/a"),
                       "expected non-null pointer in externalptr, instead ExternalPtr.set_class([\"BrindleRouter\"])")
  expect_identical(count_paths(r), 1L)
})

test_that("router_check() and router_explain() number the routes as the listing does after removals", {
  r <- router_with(c("/a/:x", "/b/*", "/c", "/b/*/m"), c("a", "b", "c", "m"))
  router_remove_path(r, "/a/:x")
  # A new route takes the place in the table that the removal freed.
  router_add_path(r, "/d/:y", "d")
  listed <- as.data.frame(r)
  checked <- router_check(r)
  expect_identical(checked$route, listed$route)
  expect_identical(checked$pattern, c("/b/*", "/c", "/b/*/m", "/d/:y"))
  expect_identical(checked$reachable, c(FALSE, TRUE, TRUE, TRUE))
  explained <- router_explain(r, "/d/7")
  expect_identical(explained$route[explained$result == "matched"], 3L)
  expect_identical(router_find_handler(r, "/d/7")$id, "d")
})
