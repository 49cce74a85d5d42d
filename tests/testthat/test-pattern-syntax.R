# Patterns parse into literal text and parameters; the tokens show in the
# route list of format_router().
test_that("patterns parse into the expected tokens", {
  cases <- list(
    list("", character()),
    list("/", lit("/")),
    list("/users/:user/assets/*", c(lit("/users/"), named("user"), lit("/assets/"), unnamed(1, "*1", "ZeroOrMoreSegment"))),
    list("/:id?", c(lit("/"), named("id", "OptionalSegment"))),
    list("/:id?/x", c(lit("/"), named("id", "OptionalSegment"), lit("/x"))),
    list("/:id?x", c(lit("/"), named("id", "Optional"), lit("x"))),
    list("/x:id?", c(lit("/x"), named("id", "Optional"))),
    list(":id?", named("id", "Optional")),
    list(":id?/", c(named("id", "Optional"), lit("/"))),
    list("/:id*", c(lit("/"), named("id", "ZeroOrMoreSegment"))),
    list("/:id*x", c(lit("/"), named("id", "ZeroOrMore"), lit("x"))),
    list("/:id+", c(lit("/"), named("id", "OneOrMore"))),
    list("*", unnamed(1, "*1", "ZeroOrMore")),
    list("x*", c(lit("x"), unnamed(1, "*1", "ZeroOrMore"))),
    list("/*x", c(lit("/"), unnamed(1, "*1", "ZeroOrMore"), lit("x"))),
    list("/**", c(lit("/"), unnamed(1, "*1", "ZeroOrMore"), unnamed(2, "*2", "ZeroOrMore"))),
    list("/+", c(lit("/"), unnamed(1, "+1", "OneOrMore"))),
    list("/*/:a/+/:b/*", c(
      lit("/"), unnamed(1, "*1", "ZeroOrMoreSegment"), lit("/"), named("a"), lit("/"), unnamed(2, "+2", "OneOrMore"),
      lit("/"), named("b"), lit("/"), unnamed(3, "*3", "ZeroOrMoreSegment")
    )),
    list("/:user-id", c(lit("/"), named("user"), lit("-id"))),
    list("/:a.b", c(lit("/"), named("a"), lit(".b"))),
    list("/:a~b", c(lit("/"), named("a"), lit("~b"))),
    list("/:a:b", c(lit("/"), named("a"), named("b"))),
    list("/:a b,c", c(lit("/"), named("a b,c"))),
    list("/:a??", c(lit("/"), named("a", "Optional"), lit("?"))),
    list("/:a?*", c(lit("/"), named("a", "Optional"), unnamed(1, "*1", "ZeroOrMore"))),
    list("/:", c(lit("/"), named(""))),
    list(":", named("")),
    list("/:?", c(lit("/"), named("", "OptionalSegment"))),
    list("/:*", c(lit("/"), named("", "ZeroOrMoreSegment"))),
    list("/a?b", lit("/a?b")),
    list(r"(a\:b)", c(lit("a"), lit(":"), lit("b"))),
    list(r"(\*x)", c(lit("*"), lit("x"))),
    list(r"(a\)", c(lit("a"), lit(r"(\)"))),
    list(r"(a\\b)", c(lit("a"), lit(r"(\b)"))),
    list(r"(\\:a)", c(lit(r"(\)"), named("a"))),
    list(r"(/:a\b)", c(lit("/"), named("a"), lit("b"))),
    list("/\u00e9/:\u00fc", c(lit("/\u00e9/"), named("\u00fc"))),
    list(strrep("/*", 12), as.vector(rbind(
      lit("/"), unnamed(1:12, paste0("*", 1:12), "ZeroOrMoreSegment")
    )))
  )
  for (case in cases) {
    r <- router_with(case[[1]], "v")
    expect_identical(
      routes_text(r),
      sprintf('("v", [%s])', paste(case[[2]], collapse = ", ")),
      label = sprintf("tokens of %s", encodeString(case[[1]], quote = '"'))
    )
  }
})
