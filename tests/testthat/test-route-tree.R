# The shape of the route tree, seen through its drawing in format_router().
test_that("insertion splits shared prefixes and keys parameters by kind", {
  cases <- list(
    list("/users/:id", c("/users/", "\u2514\u2500\u2500 : \u20220")),
    list(c("/users/:id", "/users"), c(
      "/users \u20221",
      "\u2514\u2500\u2500 /",
      "    \u2514\u2500\u2500 : \u20220"
    )),
    list(c("/users/:id", "/users", "/posts/:id?"), c(
      "/",
      "\u251c\u2500\u2500 posts/",
      "\u2502   \u2514\u2500\u2500 ?? \u20222",
      "\u2514\u2500\u2500 users \u20221",
      "    \u2514\u2500\u2500 /",
      "        \u2514\u2500\u2500 : \u20220"
    )),
    list(c("/users/:id", "/users", "/posts/:id?", "/users/:id/files/*", "/posts/:slug?", "/user-:name.json"), c(
      "/",
      "\u251c\u2500\u2500 posts/",
      "\u2502   \u2514\u2500\u2500 ?? \u20222",
      "\u2514\u2500\u2500 user",
      "    \u251c\u2500\u2500 -",
      "    \u2502   \u2514\u2500\u2500 :",
      "    \u2502       \u2514\u2500\u2500 .json \u20224",
      "    \u2514\u2500\u2500 s \u20221",
      "        \u2514\u2500\u2500 /",
      "            \u2514\u2500\u2500 : \u20220",
      "                \u2514\u2500\u2500 /files/",
      "                    \u2514\u2500\u2500 ** \u20223"
    )),
    # "/" sorts after every other first byte.
    list(c("/a", "/-", "/.", "//", "/~", "/A"), c(
      "/",
      "\u251c\u2500\u2500 - \u20221",
      "\u251c\u2500\u2500 . \u20222",
      "\u251c\u2500\u2500 A \u20225",
      "\u251c\u2500\u2500 a \u20220",
      "\u251c\u2500\u2500 ~ \u20224",
      "\u2514\u2500\u2500 / \u20223"
    )),
    # Splits fall on bytes: "\u00e9" and "\u00e8" share their first byte.
    list(c("/\u00e9", "/\u00e8"), c(
      "/\ufffd",
      "\u251c\u2500\u2500 \ufffd \u20221",
      "\u2514\u2500\u2500 \ufffd \u20220"
    )),
    # Adjacent literal tokens make a chain that is never merged.
    list(r"(/a\:b)", c("/a", "\u2514\u2500\u2500 \\:", "    \u2514\u2500\u2500 b \u20220")),
    list(r"(/\/x)", c("/", "\u2514\u2500\u2500 /", "    \u2514\u2500\u2500 x \u20220")),
    list(r"(/a\aa)", c("/a", "\u2514\u2500\u2500 a", "    \u2514\u2500\u2500 a \u20220")),
    # The root takes the first literal text that reaches it while its key is empty.
    list(c(":id", "/x"), c("/x \u20221", "\u2514\u2500\u2500 : \u20220")),
    list(c("/x", ":id"), c("/x \u20220", "\u2514\u2500\u2500 : \u20221")),
    list(c("/users", "x"), c("/users \u20220", "\u2514\u2500\u2500 x \u20221")),
    list(c("", "/x"), "/x \u20220"),
    list("/:a?/:b?", c(
      "/",
      "\u2514\u2500\u2500 ??",
      "    \u2514\u2500\u2500 /",
      "        \u2514\u2500\u2500 ?? \u20220"
    )),
    list(c("/files/*", "/files/*/meta", "/files/:name.:ext"), c(
      "/files/",
      "\u251c\u2500\u2500 :",
      "\u2502   \u2514\u2500\u2500 .",
      "\u2502       \u2514\u2500\u2500 : \u20222",
      "\u2514\u2500\u2500 ** \u20220",
      "    \u2514\u2500\u2500 /meta \u20221"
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
