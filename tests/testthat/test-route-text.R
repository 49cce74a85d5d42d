# The text of a route table: a header with every route, then the tree.
test_that("the text of a small table comes out byte for byte", {
  r <- router_with(c("/users/:id", "/users", "/posts/:id?"), c("u", "list", "p"))
  expected <- paste0(
    "Turnout { id: 3, routes: [",
    '("u", [String([47, 117, 115, 101, 114, 115, 47]), Parameter(Named([105, 100]), Normal)]), ',
    '("list", [String([47, 117, 115, 101, 114, 115])]), ',
    '("p", [String([47, 112, 111, 115, 116, 115, 47]), Parameter(Named([105, 100]), OptionalSegment)])',
    "], node: \n",
    "/\n",
    "\u251c\u2500\u2500 posts/\n",
    "\u2502   \u2514\u2500\u2500 ?? \u20222\n",
    "\u2514\u2500\u2500 users \u20221\n",
    "    \u2514\u2500\u2500 /\n",
    "        \u2514\u2500\u2500 : \u20220\n",
    " }"
  )
  expect_identical(format_router(r), expected)
})

test_that("empty tables and the empty pattern render", {
  expect_identical(format_router(create_router()), "Turnout { id: 0, routes: [], node: \n\n }")
  expect_identical(
    format_router(router_with("", "e")),
    'Turnout { id: 1, routes: [("e", [])], node: \n \u20220\n }'
  )
  r <- router_with(c("/", ""), c("a", "b"))
  expect_identical(format_router(r), sprintf('Turnout { id: 1, routes: [("b", [%s])], node: \n/ \u20220\n }', lit("/")))
})

test_that("keys and kinds are drawn with escapes and their marks", {
  cases <- list(
    list(r"(/a\:b?c)", ascii_tree("/a", "`-- \\:", "    `-- b\\?c #0")),
    list(r"(/a\+b\*)", ascii_tree("/a", "`-- \\+", "    `-- b", "        `-- * #0")),
    list("/p/:y?z", ascii_tree("/p/", "`-- ?", "    `-- z #0")),
    # Only the last child of all gets the corner.
    list(c("/n/q", "/n/:a", "/n/:a?"), ascii_tree(
      "/n/",
      "+-- q #0",
      "+-- : #1",
      "`-- ?? #2"
    )),
    list(c("/k/:a+", "/k/:a*x", "/k/*"), ascii_tree(
      "/k/",
      "+-- + #0",
      "+-- *",
      "|   `-- x #1",
      "`-- ** #2"
    ))
  )
  for (case in cases) {
    expect_identical(tree_lines(router_with(case[[1]]))[seq_along(case[[2]])], case[[2]], label = case[[1]][1])
  }
})

test_that("values are quoted so that every character shows", {
  r <- router_with("/", "x\"y\\z\n\t")
  expect_identical(routes_text(r), sprintf('("x\\"y\\\\z\\n\\t", [%s])', lit("/")))
  r <- router_with("/", "a\u200bb\u0301\u00e9")
  expect_identical(routes_text(r), sprintf('("a\\u{200b}b\\u{301}\u00e9", [%s])', lit("/")))
})

test_that("route and parameter numbers of ten and more print in decimal", {
  patterns <- c(sprintf("/r%d", 0:10), strrep("/*", 10))
  text <- format_router(router_with(patterns))
  expect_match(text, " \u202210\n", fixed = TRUE)
  expect_match(text, "Parameter(Index(10, [42, 49, 48]), ZeroOrMoreSegment)", fixed = TRUE)
})
