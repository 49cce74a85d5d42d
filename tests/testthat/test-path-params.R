test_that("path_params gives the parameter names and a glue template", {
  cases <- list(
    list("/users/:user/assets/*", c("user", "*1"), "/users/{`user`}/assets/{`*1`}"),
    list("", character(0), ""),
    list("/", character(0), "/"),
    list("/:a/:a", c("a", "a"), "/{`a`}/{`a`}"),
    list("/:id?", "id", "/{`id`}"),
    list("/:id*", "id", "/{`id`}"),
    list("/files/+", "+1", "/files/{`+1`}"),
    list("/*/:name/*", c("*1", "name", "*2"), "/{`*1`}/{`name`}/{`*2`}"),
    list(":", "", "{``}"),
    list("/{x}/:id", "id", "/{x}/{`id`}"),
    list("/a\\:b", character(0), "/a:b"),
    list("/:user-id", "user", "/{`user`}-id")
  )
  for (case in cases) {
    expect_identical(path_params(case[[1]]), list(keys = case[[2]], glue = case[[3]]), label = case[[1]])
  }
})

test_that("path_params marks non-ASCII results UTF-8", {
  result <- path_params("/caf\u00e9/:cl\u00e9")
  expect_identical(result, list(keys = "cl\u00e9", glue = "/caf\u00e9/{`cl\u00e9`}"))
  expect_identical(Encoding(c(result$keys, result$glue)), c("UTF-8", "UTF-8"))
})

test_that("a pattern that is not UTF-8 is an internal failure, and nothing breaks", {
  latin1 <- rawToChar(as.raw(c(0x2f, 0x3a, 0x63, 0x6c, 0xe9)))
  expect_error_message(path_params(latin1), "User function panicked: path_params")
  expect_identical(path_params("/:id")$keys, "id")
})
