# The shape of the route tree, seen through its drawing in format_router().
test_that("insertion splits shared prefixes and keys parameters by kind", {
  cases <- list(
    list("/users/:id", ascii_tree("/users/", "`-- : #0")),
    list(c("/users/:id", "/users"), ascii_tree(
      "/users #1",
      "`-- /",
      "    `-- : #0"
    )),
    list(c("/users/:id", "/users", "/posts/:id?"), ascii_tree(
      "/",
      "+-- posts/",
      "|   `-- ?? #2",
      "`-- users #1",
      "    `-- /",
      "        `-- : #0"
    )),
    list(c("/users/:id", "/users", "/posts/:id?", "/users/:id/files/*", "/posts/:slug?", "/user-:name.json"), ascii_tree(
      "/",
      "+-- posts/",
      "|   `-- ?? #2",
      "`-- user",
      "    +-- -",
      "    |   `-- :",
      "    |       `-- .json #4",
      "    `-- s #1",
      "        `-- /",
      "            `-- : #0",
      "                `-- /files/",
      "                    `-- ** #3"
    )),
    # "/" sorts after every other first byte.
    list(c("/a", "/-", "/.", "//", "/~", "/A"), ascii_tree(
      "/",
      "+-- - #1",
      "+-- . #2",
      "+-- A #5",
      "+-- a #0",
      "+-- ~ #4",
      "`-- / #3"
    )),
    # Splits fall on bytes: "\u00e9" and "\u00e8" share their first byte.
    list(c("/\u00e9", "/\u00e8"), ascii_tree(
      "/\ufffd",
      "+-- \ufffd #1",
      "`-- \ufffd #0"
    )),
    # Adjacent literal tokens make a chain that is never merged.
    list(r"(/a\:b)", ascii_tree("/a", "`-- \\:", "    `-- b #0")),
    list(r"(/\/x)", ascii_tree("/", "`-- /", "    `-- x #0")),
    list(r"(/a\aa)", ascii_tree("/a", "`-- a", "    `-- a #0")),
    # The root takes the first literal text that reaches it while its key is empty.
    list(c(":id", "/x"), ascii_tree("/x #1", "`-- : #0")),
    list(c("/x", ":id"), ascii_tree("/x #0", "`-- : #1")),
    list(c("/users", "x"), ascii_tree("/users #0", "`-- x #1")),
    list(c("", "/x"), ascii_tree("/x #0")),
    list("/:a?/:b?", ascii_tree(
      "/",
      "`-- ??",
      "    `-- /",
      "        `-- ?? #0"
    )),
    list(c("/files/*", "/files/*/meta", "/files/:name.:ext"), ascii_tree(
      "/files/",
      "+-- :",
      "|   `-- .",
      "|       `-- : #2",
      "`-- ** #0",
      "    `-- /meta #1"
    ))
  )
  for (case in cases) {
    expect_identical(
      tree_lines(router_with(case[[1]])), case[[2]],
      label = paste("tree of", paste(encodeString(case[[1]], quote = '"'), collapse = ", "))
    )
  }
})

test_that("patterns that reach the same end node share one route", {
  cases <- list(
    list(c("/users/:id", "/users/:id"), 1L),
    list(c("/users/:id", "/users/:name"), 1L),
    list(c("/f/*/x/+", "/f/:a*/x/:b+"), 1L),
    list(c("/users/:id", "/users/:id?"), 2L),
    list(c("/x", ""), 1L),
    list(c("", "/x"), 1L)
  )
  for (case in cases) {
    r <- router_with(case[[1]])
    expect_identical(count_paths(r), case[[2]], label = paste(case[[1]], collapse = " then "))
  }
})
