# path_params() gives a glue template that rebuilds a path from what a lookup
# captured.
rebuild <- function(pattern, found) {
  values <- setNames(as.list(found$values), found$keys)
  as.character(glue::glue_data(values, path_params(pattern)$glue))
}

test_that("finding a path and filling the pattern's template gives the path back", {
  skip_if_not_installed("glue")
  cases <- list(
    c("/users/:id", "/users/42"),
    c("/users/:user/posts/:post", "/users/ada/posts/7"),
    c("/users/:id/posts", "/users//posts"),
    c("/:name.:ext", "/report.tar.gz"),
    c("/:a-:b", "/x-y-z"),
    c("/:a:b", "/xyz"),
    # Names glue could not read without the backtick form.
    c("/:a b,c/:if", "/v/w"),
    c("/files/*", "/files/css/site.css"),
    c("/caf\u00e9/:cl\u00e9", "/caf\u00e9/cr\u00e8me")
  )
  for (case in cases) {
    found <- router_find_handler(router_with(case[[1]]), case[[2]])
    expect_identical(rebuild(case[[1]], found), case[[2]], label = case[[1]])
  }
})

test_that("values are paired with fields by name", {
  skip_if_not_installed("glue")
  found <- router_find_handler(router_with("/:a/:a"), "/x/y")
  expect_identical(found$values, c("x", "y"))
  expect_identical(rebuild("/:a/:a", found), "/y/y")
})
