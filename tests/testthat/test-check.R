test_that("router_check() finds the routes no path reaches, and where their paths go", {
  cases <- list(
    list(patterns = c("/files/*", "/files/*/meta"), reachable = c(FALSE, TRUE), instead = list(c(NA, 1L), NULL)),
    list(patterns = c("/a/:p+", "/a/:q*", "/a/"), reachable = c(TRUE, FALSE, TRUE), instead = list(NULL, c(2L, 0L), NULL)),
    list(patterns = c("/users/new", "/users/:id"), reachable = c(TRUE, TRUE), instead = list(NULL, NULL)),
    list(patterns = "/**", reachable = FALSE, instead = list(integer())),
    list(patterns = c(":id", "/x"), reachable = c(TRUE, TRUE), instead = list(NULL, NULL)),
    list(patterns = character(), reachable = logical(), instead = list())
  )
  for (case in cases) {
    r <- router_with(case$patterns)
    check <- router_check(r)
    label <- paste(case$patterns, collapse = " ")
    expect_s3_class(check, c("brindle_check", "data.frame"))
    expect_identical(names(check), c("route", "pattern", "id", "reachable", "example", "instead", "replaced"))
    expect_identical(check$route, seq_along(case$patterns) - 1L, label = label)
    expect_identical(check$reachable, case$reachable, label = label)
    expect_identical(lapply(check$instead, function(i) if (is.null(i)) NULL else i$route),
                     lapply(case$instead, function(i) if (is.null(i)) NULL else as.integer(i)), label = label)
    for (i in which(check$reachable)) {
      expect_identical(router_find_handler(r, check$example[[i]])$id, check$id[[i]], label = label)
    }
    expect_true(all(is.na(check$example[!check$reachable])), label = label)
  }
})

test_that("router_check() lists what each route replaced, and nothing for a repeat that changes nothing", {
  r <- create_router()
  router_add_path(r, "/users/:id", "user")
  router_add_path(r, "/users/:name", "member")
  router_add_path(r, "/users/:name", "member")
  router_add_path(r, "/", "a")
  router_add_path(r, "/", "b")
  # The empty pattern reaches the root's route, keeping its pattern.
  router_add_path(r, "", "c")
  router_add_path(r, "/z", "z")
  expect_identical(router_check(r)$replaced, c("/users/:id (user)", "/ (a); / (b)", NA))
})

test_that("router_check() prints a summary and the routes with findings", {
  r <- router_with(c("/files/*", "/files/*/meta", "/users/:id"), c("all", "meta", "user"))
  router_add_path(r, "/users/:name", "member")
  expect_identical(format(router_check(r)), c(
    "<brindle check> 3 routes: 1 can never match, 1 replaced an earlier pattern",
    "route 0 /files/* (all)",
    "    can never match: its paths find nothing (e.g. \"/files/\"), or go to route 1 /files/*/meta (e.g. \"/files//meta\")",
    "route 2 /users/:name (member)",
    "    replaced /users/:id (user)"
  ))
  expect_identical(format(router_check(router_with(c("/a", "/b")))), "<brindle check> 2 routes, all reachable")
  # A subset of its columns prints as a data frame.
  expect_output(print(router_check(r)[, c("route", "reachable")]), "route reachable")
})

# Tables of every parameter kind with shared prefixes: each route's example
# finds it, and each path said to go elsewhere does.
test_that("router_check()'s examples and destinations hold on random tables", {
  pieces <- c("/", "a", "b", "-", ".", ":p", ":q?", ":r+", ":s*", "*", "+", "/:p", "/*")
  set.seed(20261217)
  unreachable <- 0
  for (round in 1:150) {
    patterns <- replicate(sample(1:5, 1), paste0("/", paste(sample(pieces, sample(1:4, 1), TRUE), collapse = "")))
    r <- router_with(patterns, paste0("id", seq_along(patterns)))
    check <- router_check(r)
    for (i in seq_len(nrow(check))) {
      if (isTRUE(check$reachable[[i]])) {
        expect_identical(router_find_handler(r, check$example[[i]])$id, check$id[[i]])
      } else {
        unreachable <- unreachable + 1
        instead <- check$instead[[i]]
        for (k in seq_len(nrow(instead))) {
          found <- router_find_handler(r, instead$example[[k]])
          expected <- if (is.na(instead$route[[k]])) NULL else check$id[[match(instead$route[[k]], check$route)]]
          expect_identical(found$id, expected)
        }
      }
    }
  }
  expect_gt(unreachable, 20)
})

test_that("router_explain() goes where router_find_handler() goes, and says why it passed the others over", {
  r <- router_with(c("/users/new", "/users/:id", "/users/:id/posts", "/files/*", "/files/*/meta"))
  cases <- list(
    list(path = "/users/newer", routes = c(0L, 2L, 1L),
         results = c("the path goes on after the route ends", "no \"/posts\" within reach of the value before it",
                     "matched"), at = c(11L, 13L, NA)),
    list(path = "/users/5/post", routes = c(2L, 1L),
         results = c("the path ends inside \"/posts\"", ":id would have to take a \"/\""), at = c(9L, 9L)),
    list(path = "/users/5/posts", routes = 2L, results = "matched", at = NA_integer_),
    list(path = "/files/a/b", routes = c(3L, 4L),
         results = c("*1 goes on in other routes, so it never ends a path itself",
                     "the path has other text where \"/meta\" should be"), at = c(NA, 9L)),
    list(path = "/nowhere", routes = integer(), results = character(), at = integer())
  )
  for (case in cases) {
    explained <- router_explain(r, case$path)
    expect_s3_class(explained, c("brindle_explain", "data.frame"))
    expect_identical(explained$route, case$routes, label = case$path)
    expect_identical(explained$result, case$results, label = case$path)
    expect_identical(explained$at, as.integer(case$at), label = case$path)
    expect_identical(explained$pattern, as.data.frame(r)$pattern[explained$route + 1L], label = case$path)
  }
  expect_identical(format(router_explain(r, "/users/newer")), c(
    "<brindle explain> route 1 /users/:id (/users/:id) matched, after:",
    "  route 0 /users/new (/users/new) passed over at byte 11: the path goes on after the route ends",
    "  route 2 /users/:id/posts (/users/:id/posts) passed over at byte 13: no \"/posts\" within reach of the value before it"
  ))
  expect_identical(format(router_explain(r, "/nowhere")), "<brindle explain> no route matched")
  expect_error_message(router_explain("r", "/"), "Expected ExternalPtr got Strings")
  expect_error_message(router_explain(r, NA), "Must not be NA.")
  expect_error_message(router_check(saved_handle()),
                       "expected non-null pointer in externalptr, instead ExternalPtr.set_class([\"BrindleRouter\"])")
})

test_that("router_explain() ends on router_find_handler()'s route for random tables and paths", {
  pieces <- c("/", "a", "-", ".", ":p", ":q?", ":r+", ":s*", "*", "+", "/:p")
  set.seed(7)
  for (round in 1:200) {
    patterns <- replicate(sample(1:5, 1), paste0("/", paste(sample(pieces, sample(1:4, 1), TRUE), collapse = "")))
    r <- router_with(patterns, paste0("id", seq_along(patterns)))
    for (k in 1:5) {
      path <- paste0("/", paste(sample(c("a", "-", ".", "/", "b"), sample(0:8, 1), TRUE), collapse = ""))
      found <- router_find_handler(r, path)
      explained <- router_explain(r, path)
      matched <- explained$result == "matched"
      if (is.null(found)) {
        expect_false(any(matched), label = path)
      } else {
        expect_identical(which(matched), nrow(explained), label = path)
        expect_identical(explained$id[[nrow(explained)]], found$id, label = path)
      }
    }
  }
})

test_that("router_check() leaves routes undecided, and says so, when it runs out of room", {
  skip_unless_enabled("BRINDLE_HUGE_TESTS")
  r <- create_router()
  router_add_path(r, "/b", "plain")
  router_add_path(r, paste0("/*a", paste0(":p", 1:22, collapse = "")), "many")
  router_add_path(r, "/**", "never")
  check <- router_check(r)
  expect_identical(check$reachable, c(TRUE, NA, NA))
  expect_false(attr(check, "complete"))
  expect_match(format(check)[[1]], "2 undecided (the check ran out of room)", fixed = TRUE)
})
