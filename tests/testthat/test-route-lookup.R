# Which route a path reaches and what its parameters capture. Each case:
# the patterns in the order added (each stored with itself as id), a path, and
# the expected id and parameter values (NULL for no match).
expect_lookups <- function(patterns, ...) {
  r <- router_with(patterns)
  expected <- list(...)
  for (path in names(expected)) {
    found <- router_find_handler(r, path)
    want <- expected[[path]]
    label <- sprintf("%s in {%s}", encodeString(path, quote = '"'), paste(patterns, collapse = ", "))
    if (is.null(want)) {
      expect_null(found, label = label)
    } else {
      expect_identical(list(found$id, found$values), want, label = label)
    }
  }
}

m <- function(id, ...) list(id, c(character(), ...))

test_that("a parameter stops at the text after it, and at the next slash", {
  expect_lookups(
    c("/users/:id", "/users/:id/posts"),
    "/users/5" = m("/users/:id", "5"),
    "/users/5/posts" = m("/users/:id/posts", "5"),
    "/users//posts" = m("/users/:id/posts", ""),
    "/users/5/" = NULL,
    "/users/" = NULL,
    "/users/a.b" = m("/users/:id", "a.b")
  )
  expect_lookups(
    "/:name.:ext",
    "/a.b.c" = m("/:name.:ext", "a", "b.c"),
    "/.b" = m("/:name.:ext", "", "b"),
    "/ab" = NULL,
    "/a." = NULL
  )
  expect_lookups("/:a?:b", "/x" = m("/:a?:b", "", "x"))
  expect_lookups(
    "/:a:b",
    "/xy" = m("/:a:b", "x", "y"),
    "/xyz" = m("/:a:b", "x", "yz"),
    "/x" = NULL
  )
})

test_that("catch-alls take the rest, and stop matching once text follows them", {
  expect_lookups(
    "/files/*",
    "/files/a/b" = m("/files/*", "a/b"),
    "/files/" = m("/files/*", ""),
    "/files" = NULL
  )
  expect_lookups(
    c("/files/*", "/files/*/meta"),
    "/files/a/meta" = m("/files/*/meta", "a"),
    "/files/a/b/meta" = m("/files/*/meta", "a/b"),
    "/files/a/b" = NULL,
    "/files/" = NULL
  )
  expect_lookups(
    "/a/:b+/c",
    "/a/x/y/c" = m("/a/:b+/c", "x/y"),
    "/a/c" = NULL,
    "/a//c" = NULL
  )
  expect_lookups(
    "/a/:x*/b",
    "/a//b" = m("/a/:x*/b", ""),
    "/a/b/b" = m("/a/:x*/b", "b"),
    "/a/b" = NULL
  )
  expect_lookups(
    "/:a+-:b",
    "/-cd" = m("/:a+-:b", "", "cd"),
    "/x-" = NULL
  )
  # A parameter right after one of these kinds is never tried.
  expect_lookups("/**", "/" = NULL, "/x" = NULL, "/x/y" = NULL)
  expect_lookups("/:a*:b", "/" = NULL, "/ab" = NULL, "/a/b" = NULL)
})

test_that("optional segments match empty values and tolerate a missing slash", {
  expect_lookups(
    "/users/:id?",
    "/users/" = m("/users/:id?", ""),
    "/users/5" = m("/users/:id?", "5"),
    "/users" = NULL,
    "/users/5/6" = NULL
  )
  expect_lookups(c("/users/:id?", "/users"), "/users" = m("/users"))
  expect_lookups(
    "/:a?/:b?",
    "/" = m("/:a?/:b?", "", ""),
    "/x" = m("/:a?/:b?", "x", ""),
    "/x/y" = m("/:a?/:b?", "x", "y"),
    "//y" = m("/:a?/:b?", "", "y"),
    "/x/y/z" = NULL
  )
  expect_lookups(
    "/*/:p*",
    "/a" = m("/*/:p*", "", "a"),
    "/a/b" = m("/*/:p*", "a", "b"),
    "/" = m("/*/:p*", "", "")
  )
  expect_lookups(
    "/:name?.json",
    "/.json" = m("/:name?.json", ""),
    "/x.json" = m("/:name?.json", "x"),
    "/x" = NULL
  )
})

test_that("alternatives are tried in a fixed order and the first match wins", {
  expect_lookups(
    c("/p/:x", "/p/:x?", "/p/:x+", "/p/*"),
    "/p/a" = m("/p/:x", "a"),
    "/p/" = m("/p/:x?", ""),
    "/p/a/b" = m("/p/:x+", "a/b")
  )
  expect_lookups(
    c("/:a", "/b"),
    "/b" = m("/b"),
    "/c" = m("/:a", "c"),
    "/" = NULL
  )
  # "-" sorts before ".", so "/:a-:b" is tried first whichever was added first.
  for (patterns in list(c("/:a.:b", "/:a-:b"), c("/:a-:b", "/:a.:b"))) {
    expect_lookups(
      patterns,
      "/x.y-z" = m("/:a-:b", "x.y", "z"),
      "/x-y.z" = m("/:a-:b", "x", "y.z"),
      "/x.y" = m("/:a.:b", "x", "y")
    )
  }
})

test_that("the route table pairs parameter names with their values", {
  r <- router_with(c("/users/:id", "/users/:name"), c("u", "v"))
  expect_identical(count_paths(r), 1L)
  expect_identical(router_find_handler(r, "/users/5"), list(id = "v", keys = "name", values = "5"))

  cases <- list(
    list("/:id/:id", "/1/2", c("id", "id"), c("1", "2")),
    list("/files/*", "/files/a/b", "*1", "a/b"),
    list("/static/x", "/static/x", character(), character()),
    # A value cut inside a character is not valid UTF-8 and its pair is left out.
    list("/:a:b/:c", "/\u00e9x/y", "c", "y"),
    list("/:a:b/:c", "/x\u00e9/y", c("a", "b", "c"), c("x", "\u00e9", "y")),
    list("/:a:b", "/\u00e9z", character(), character())
  )
  for (case in cases) {
    found <- router_find_handler(router_with(case[[1]], "id"), case[[2]])
    expect_identical(found, list(id = "id", keys = case[[3]], values = case[[4]]), label = case[[2]])
  }
})

test_that("the empty pattern lives at the root", {
  r <- router_with("", "root")
  expect_identical(router_find_handler(r, "")$id, "root")
  expect_null(router_find_handler(r, "/"))

  # "/" and then "": one route, the later value, the tokens of "/".
  r <- router_with(c("/", ""), c("a", "b"))
  expect_identical(count_paths(r), 1L)
  expect_identical(router_find_handler(r, "/")$id, "b")
  expect_identical(routes_text(r), sprintf('("b", [%s])', lit("/")))

  r <- router_with(c("", "/"), c("a", "b"))
  expect_identical(count_paths(r), 1L)
  expect_identical(routes_text(r), sprintf('("b", [%s])', lit("/")))
})
