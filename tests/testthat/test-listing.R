# Adds the listed patterns, in order, with their ids, to a new router.
rebuilt <- function(routes) {
  router_with(routes$pattern, routes$id)
}

expect_round_trip <- function(r, label = NULL) {
  routes <- as.data.frame(r)
  expect_identical(format_router(rebuilt(routes)), format_router(r), label = label)
}

test_that("a router lists its routes in table order", {
  r <- router_with(
    c("/users/:id", "/files/*", "/a\\:b", "/users/:name", "/:dir/+/:f.:ext"),
    c("user", "file", "colon", "member", "file_ext")
  )
  routes <- as.data.frame(r)
  expected <- data.frame(
    route = 0:3,
    pattern = c("/users/:name", "/files/*", "/a\\:b", "/:dir/+/:f.:ext"),
    id = c("member", "file", "colon", "file_ext")
  )
  expected$keys <- list("name", "*1", character(), c("dir", "+1", "f", "ext"))
  expect_identical(routes, expected)
  expect_round_trip(r)
})

test_that("an empty router lists no routes", {
  routes <- as.data.frame(create_router())
  expect_identical(nrow(routes), 0L)
  expect_identical(names(routes), c("route", "pattern", "id", "keys"))
})

test_that("patterns come back as written, escaped where the parser needs it", {
  # Each pattern alone: how it is listed.
  cases <- list(
    c("/users/:id", "/users/:id"),
    c("/a\\:b?c", "/a\\:b?c"),
    c("/\\*x\\+", "/\\*x\\+"),
    c("/a\\\\b", "/a\\\\b"),
    c("/tail\\", "/tail\\\\"),
    # A ? right after a name would be its suffix; a letter, part of the name.
    c("/:a\\?", "/:a\\?"),
    c("/:a\\b", "/:a\\b"),
    c("/:a??", "/:a??"),
    # A / escaped after :a? keeps it from forming a whole segment.
    c("/:a?\\/x", "/:a?\\/x"),
    c("/:a?/x", "/:a?/x"),
    # Escapes of ordinary characters split the text; the listing keeps the split.
    c("\\a\\b\\c", "a\\bc"),
    c("/\\xyz", "/\\xyz"),
    c("", ""),
    c("/:", "/:"),
    c("/:a:b", "/:a:b"),
    c("/**", "/**"),
    c("/*/:a+/+", "/*/:a+/+"),
    c("/caf\u00e9/:cl\u00e9", "/caf\u00e9/:cl\u00e9"),
    c("/\\\u00e9\\:", "/\\\u00e9\\:")
  )
  for (case in cases) {
    r <- router_with(case[[1]], "x")
    expect_identical(as.data.frame(r)$pattern, case[[2]], label = case[[1]])
    expect_round_trip(r, label = case[[1]])
  }
})

test_that("random patterns of the pattern language's characters come back", {
  set.seed(12)
  alphabet <- c("/", "/", "/", ":", "*", "+", "?", "\\", "a", "b", "-", ".", "~", "\u00e9")
  patterns <- replicate(2000, paste(sample(alphabet, sample(0:10, 1), replace = TRUE), collapse = ""))
  original <- vapply(patterns, function(p) format_router(router_with(p, "x")), "")
  again <- vapply(patterns, function(p) format_router(rebuilt(as.data.frame(router_with(p, "x")))), "")
  expect_identical(again, original)
  # And all of them in one table, where many replace each other.
  expect_round_trip(router_with(patterns, paste0("id", seq_along(patterns))))
})

test_that("the benchmark route sets come back", {
  dir <- Sys.getenv("BRINDLE_BENCH_DATA", file.path(test_path(), "..", "..", "..", "shared", "bench"))
  files <- list.files(dir, "\\.routes$", full.names = TRUE)
  skip_if(length(files) == 0, "the benchmark route sets are not here")
  for (file in files) {
    patterns <- readLines(file, encoding = "UTF-8")
    r <- router_with(patterns, paste0("h", seq_along(patterns)))
    routes <- as.data.frame(r)
    expect_identical(routes$pattern, unique(patterns), label = basename(file))
    expect_round_trip(r, label = basename(file))
  }
})

test_that("ids come back from their quoted form", {
  ids <- c("plain", "quote \" and \\ backslash", "line\nbreak\r\ttab", "\001control",
           "caf\u00e9", "e\u0301", "\U0001f600", "", "\\u{41}", "\\0")
  r <- router_with(paste0("/", seq_along(ids)), ids)
  expect_identical(as.data.frame(r)$id, ids)
  expect_true(all(Encoding(as.data.frame(r)$id[5:7]) == "UTF-8"))
  expect_round_trip(r)
})

test_that("bytes that are not UTF-8 in a pattern come back", {
  pattern <- bytes(0x2f, 0xff, 0x3a, 0xfe)
  r <- router_with(pattern, "x")
  routes <- as.data.frame(r)
  expect_identical(charToRaw(routes$pattern), charToRaw(pattern))
  expect_identical(charToRaw(routes$keys[[1]]), as.raw(0xfe))
  expect_round_trip(r)
})
