restored_line <- "<BrindleRouter: restored from a file, no router behind it; make a new one with create_router()>"

test_that("a router prints as its table's text, drawn", {
  skip_if_not(l10n_info()[["UTF-8"]], "the tree is drawn with box-drawing characters")
  r <- router_with(c("/users/:id", "/users", "/files/*"), c("u", "list", "f"))
  expected <- c(
    paste0(
      "Turnout { id: 3, routes: [",
      sprintf('("u", [%s, %s]), ', lit("/users/"), named("id")),
      sprintf('("list", [%s]), ', lit("/users")),
      sprintf('("f", [%s, %s])', lit("/files/"), unnamed(1, "*1", "ZeroOrMoreSegment")),
      "], node: "
    ),
    "/",
    "\u251c\u2500\u2500 files/",
    "\u2502   \u2514\u2500\u2500 ** \u20222",
    "\u2514\u2500\u2500 users \u20221",
    "    \u2514\u2500\u2500 /",
    "        \u2514\u2500\u2500 : \u20220",
    " }"
  )
  expect_identical(capture.output(print(r)), expected)
  # Shown at the console, as R shows a value.
  expect_identical(capture.output(r), expected)
  expect_identical(format(r), format_router(r))
  expect_identical(capture.output(print(create_router())), c("Turnout { id: 0, routes: [], node: ", "", " }"))
})

test_that("print returns the router invisibly", {
  r <- router_with("/a", "a")
  output <- capture.output(shown <- withVisible(print(r)))
  expect_false(shown$visible)
  expect_identical(shown$value, r)
  expect_length(output, 3)
})

test_that("a handle restored from a file prints one line and changes nothing", {
  r <- router_with("/users/:id", "u")
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(r, file)
  restored <- readRDS(file)

  expect_identical(format(restored), restored_line)
  expect_identical(capture.output(shown <- withVisible(print(restored))), restored_line)
  expect_false(shown$visible)
  expect_identical(capture.output(restored), restored_line)
  # The other functions still refuse it, and the live router is untouched.
  expect_error(format_router(restored), "non-null pointer")
  expect_identical(router_find_handler(r, "/users/7")$values, "7")
  expect_identical(format(r), format_router(r))
})

test_that("what is not a router is still an error when formatted", {
  not_router <- structure(list(), class = "BrindleRouter")
  expect_error(format(not_router))
  expect_error(print(not_router))
})
