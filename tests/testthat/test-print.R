restored_lines <- c(
  "<BrindleRouter> no router behind this handle",
  "# saved and restored, or sent to another R process: build it again here"
)

with_width <- function(width, expr) {
  old <- options(width = width)
  on.exit(options(old))
  expr
}

test_that("a router prints its count and its routes as written", {
  r <- router_with(
    c("/users/:id", "/users/:id/posts", "/files/*", "/a\\:b", "/x"),
    c("user", "posts", "file", "colon", "")
  )
  expect_identical(format(r), c(
    "<BrindleRouter> 5 routes",
    " route  pattern           id",
    "     0  /users/:id        user",
    "     1  /users/:id/posts  posts",
    "     2  /files/*          file",
    "     3  /a\\:b             colon",
    "     4  /x                \"\""
  ))
  expect_identical(format(router_with("/a", "a"))[[1]], "<BrindleRouter> 1 route")
  expect_identical(format(create_router()), "<BrindleRouter> 0 routes")
})

test_that("printing writes what formatting gives, and returns the router invisibly", {
  routers <- list(
    empty = create_router(),
    small = router_with(c("/users/:id", "/files/*"), c("u", "f")),
    restored = saved_handle(router_with("/a"))
  )
  for (name in names(routers)) {
    r <- routers[[name]]
    for (tree in c(FALSE, TRUE)) {
      output <- capture.output(shown <- withVisible(print(r, tree = tree)))
      expect_identical(output, format(r, tree = tree), label = name)
      expect_false(shown$visible)
      expect_identical(shown$value, r)
    }
    # Shown at the console, as R shows a value.
    expect_identical(capture.output(r), format(r), label = name)
  }
})

test_that("the routes are cut off after n, and the rest counted", {
  r <- router_with(sprintf("/r%02d", 1:25))
  lines <- format(r)
  expect_length(lines, 2 + 20 + 1)
  expect_match(lines[[22]], "^    19  /r20 +/r20$")
  expect_identical(lines[[23]], "# ... and 5 more routes: as.data.frame() lists them all")
  expect_length(format(r, n = Inf), 2 + 25)
  expect_identical(format(r, n = 24)[[27]], "# ... and 1 more route: as.data.frame() lists them all")
  expect_identical(format(r, n = 0), c("<BrindleRouter> 25 routes", "# ... and 25 more routes: as.data.frame() lists them all"))
  expect_error(format(r, n = "all"), "`n` must be a single number")
  expect_error(print(r, tree = NA), "`tree` must be TRUE or FALSE")
})

test_that("the tree drawing comes on request, as the table's text draws it", {
  skip_if_not(l10n_info()[["UTF-8"]], "the tree is drawn with box-drawing characters")
  r <- router_with(c("/users/:id", "/users", "/files/*"))
  lines <- format(r, tree = TRUE)
  drawing <- c(
    "/",
    "\u251c\u2500\u2500 files/",
    "\u2502   \u2514\u2500\u2500 ** \u20222",
    "\u2514\u2500\u2500 users \u20221",
    "    \u2514\u2500\u2500 /",
    "        \u2514\u2500\u2500 : \u20220"
  )
  expect_identical(lines, c(format(r), "", drawing))
  expect_identical(drawing, tree_lines(r))
})

test_that("odd ids and patterns stay on their line, quoted, and long ones are cut", {
  long <- strrep("/segment", 40)
  r <- router_with(
    c("/tab", "/bytes", "/cafe", long, "/ "),
    c("a\tb\nc", bytes(0x41, 0xff), "caf\u00e9", strrep("x", 200), " padded")
  )
  lines <- with_width(80, format(r))
  expect_length(lines, 2 + 5)
  expect_true(all(nchar(lines, "width") <= 80))
  expect_match(lines[[3]], "/tab +\"a\\\\tb\\\\nc\"$")
  # Bytes that are not UTF-8 come back as they are, and show escaped.
  expect_match(lines[[4]], '/bytes +"A\\\\\\\\xff"$')
  expect_match(lines[[5]], "/cafe +caf\u00e9$")
  expect_match(lines[[6]], "^     3  (/segment)+/seg[a-z]*\\.\\.\\.  x+\\.\\.\\.$")
  expect_match(lines[[7]], "^     4  \"/ \" +\" padded\"$")
})

test_that("a handle restored from a file prints two lines and changes nothing", {
  r <- router_with("/users/:id", "u")
  file <- tempfile(fileext = ".rds")
  on.exit(unlink(file))
  saveRDS(r, file)
  restored <- readRDS(file)

  expect_identical(format(restored), restored_lines)
  expect_identical(format(restored, tree = TRUE), restored_lines)
  expect_identical(capture.output(restored), restored_lines)
  # The other functions still refuse it, and the live router is untouched.
  expect_error(format_router(restored), "non-null pointer")
  expect_error(as.data.frame(restored), "non-null pointer")
  expect_identical(router_find_handler(r, "/users/7")$values, "7")
})

test_that("a table too deep to draw lists its routes and says so of its tree", {
  # Its drawing would pass R's limit for one string.
  r <- router_with(strrep("/:a", 20000), "deep")
  lines <- with_width(80, format(r))
  expect_length(lines, 3)
  expect_identical(lines[[1]], "<BrindleRouter> 1 route")
  expect_match(lines[[3]], "^     0  (/:a)+\\.\\.\\.  deep$")
  expect_identical(with_width(80, format(r, tree = TRUE)),
                   c(lines, "", "# too large to draw: the tree's text would not fit in one R string"))
  expect_identical(as.data.frame(r)$pattern, strrep("/:a", 20000))
  expect_error(format_router(r), "User function panicked: format_router")
})

test_that("what is not a router is still an error when formatted", {
  not_router <- structure(list(), class = "BrindleRouter")
  expect_error(format(not_router))
  expect_error(print(not_router))
})
