# The routines under gctorture(), which runs the garbage collector at every
# allocation: an R value that the native code forgot to protect is collected
# before it is used. Slow; `make test-gctorture` runs it.
skip_unless_enabled("BRINDLE_GCTORTURE")

torture <- function(expr) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  expr
}

test_that("results built under gctorture are whole", {
  many <- paste0("/m", strrep("/:p", 9))
  untortured <- router_with(c("/users/:id", "/files/*", "/caf\u00e9/:cl\u00e9", many), c("u1", "f", "\u00fcber", "m"))
  r <- torture(create_router())
  torture({
    router_add_path(r, "/users/:id", "u1")
    router_add_path(r, "/files/*", "f")
    router_add_path(r, "/caf\u00e9/:cl\u00e9", "\u00fcber")
    router_add_path(r, many, "m")
  })
  # The first lookup of a route makes its strings, the next ones reuse them;
  # a route with many parameters is answered another way.
  results <- torture(list(
    users = router_find_handler(r, "/users/42"),
    users_again = router_find_handler(r, "/users/43"),
    many = router_find_handler(r, paste0("/m", strrep("/x", 9))),
    many_again = router_find_handler(r, paste0("/m", strrep("/y", 9))),
    files = router_find_handler(r, "/files/a/b"),
    cafe = router_find_handler(r, "/caf\u00e9/cr\u00e8me"),
    none = router_find_handler(r, "/nowhere"),
    count = count_paths(r),
    text = format_router(r),
    params = path_params("/users/:user/assets/*"),
    metadata = .Call("wrap__get_brindle_metadata", PACKAGE = "brindle"),
    wrappers = make_wrappers(TRUE, "brindle")
  ))
  expect_identical(results, list(
    users = list(id = "u1", keys = "id", values = "42"),
    users_again = list(id = "u1", keys = "id", values = "43"),
    many = list(id = "m", keys = rep("p", 9), values = rep("x", 9)),
    many_again = list(id = "m", keys = rep("p", 9), values = rep("y", 9)),
    files = list(id = "f", keys = "*1", values = "a/b"),
    cafe = list(id = "\u00fcber", keys = "cl\u00e9", values = "cr\u00e8me"),
    none = NULL,
    count = 4L,
    text = format_router(untortured),
    params = list(keys = c("user", "*1"), glue = "/users/{`user`}/assets/{`*1`}"),
    metadata = .Call("wrap__get_brindle_metadata", PACKAGE = "brindle"),
    wrappers = make_wrappers(TRUE, "brindle")
  ))
})

test_that("listing and removal under gctorture keep every string they use", {
  patterns <- c("/users/:id", "/files/*", "/files/*/meta", "/caf\u00e9/:cl\u00e9")
  ids <- c("u", "f", "m", "\u00fcber")
  r <- router_with(patterns, ids)
  # A lookup first, so that the router keeps the strings of its route.
  router_find_handler(r, "/caf\u00e9/x")
  results <- torture(list(
    removed = router_remove_path(r, "/files/:x*/meta"),
    none = router_remove_path(r, "/nowhere"),
    cafe = router_find_handler(r, "/caf\u00e9/cr\u00e8me"),
    files = router_find_handler(r, "/files/a/b"),
    listing = as.data.frame(r),
    shown = format(r)
  ))
  remaining <- router_with(patterns[-3], ids[-3])
  expect_identical(results, list(
    removed = "m",
    none = NULL,
    cafe = list(id = "\u00fcber", keys = "cl\u00e9", values = "cr\u00e8me"),
    files = list(id = "f", keys = "*1", values = "a/b"),
    listing = as.data.frame(remaining),
    shown = format(remaining)
  ))
})

test_that("route_request() and router_url() build whole answers under gctorture", {
  shelf <- function() {
    list(GET = router_with(c("/users/:id", "/files/*"), c("u", "f")), POST = router_with("/users", "add"))
  }
  calls <- function(routers) list(
    found = route_request(routers, "GET", "/users/caf%C3%A9"),
    found_again = route_request(routers, "HEAD", "/users/x%20y"),
    redirect = route_request(routers, "GET", "/users/7/"),
    allow = route_request(routers, "PUT", "/users"),
    options = route_request(routers, "OPTIONS", "/users"),
    bad = route_request(routers, "GET", "/users/%ZZ"),
    url = router_url(routers$GET, "f", list(`*1` = "a b/c"))
  )
  expected <- calls(shelf())
  routers <- shelf()
  expect_identical(torture(calls(routers)), expected)
})

test_that("errors raised under gctorture carry their messages and change nothing", {
  r <- router_with("/a", "a")
  saved <- saved_handle(r)
  foreign <- foreign_pointer()
  # One call per kind of failure: bad arguments, handles that are not routers,
  # and a failure inside the engine. Their messages are tested elsewhere; here
  # they must come out of a tortured run as they do from a plain one.
  calls <- alist(
    router_add_path(r, NA, "x"),
    router_add_path(r, "/b", character(0)),
    router_find_handler(r, c("a", "b")),
    count_paths("r"),
    format_router(saved),
    count_paths(foreign),
    path_params(1),
    path_params(bytes(0x2f, 0x3a, 0xe9)),
    make_wrappers(NA, "brindle")
  )
  messages <- function() {
    vapply(calls, function(call) {
      message <- error_message(eval(call))
      if (is.null(message)) "no error" else message
    }, "")
  }
  expected <- messages()
  expect_false(any(expected == "no error"))
  expect_identical(torture(messages()), expected)
  expect_identical(format_router(r), format_router(router_with("/a", "a")))
})

test_that("routers made and dropped under gctorture are finalised", {
  keep <- router_with("/kept", "kept")
  torture({
    for (i in 1:3) {
      r <- create_router()
      router_add_path(r, paste0("/", i, "/:x"), "x")
    }
    rm(r)
    gc()
  })
  expect_identical(router_find_handler(keep, "/kept")$id, "kept")
})
