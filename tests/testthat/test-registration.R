routines <- c(
  wrap__create_router = 0L, wrap__format_router = 1L, wrap__router_add_path = 3L,
  wrap__router_find_handler = 2L, wrap__count_paths = 1L, wrap__path_params = 1L,
  wrap__get_brindle_metadata = 0L, wrap__make_brindle_wrappers = 2L
)

test_that("the table's eight routines are registered first, with their argument counts", {
  registered <- getDLLRegisteredRoutines("brindle")
  calls <- registered$.Call
  counts <- vapply(calls, function(r) r$numParameters, 0L)
  expect_identical(counts[seq_along(routines)], routines)
  expect_length(registered$.C, 0)
  expect_length(registered$.Fortran, 0)
  expect_length(registered$.External, 0)
})

test_that("every other routine is registered beside the table, outside its metadata and wrappers", {
  beside <- setdiff(names(getDLLRegisteredRoutines("brindle")$.Call), names(routines))
  expect_true(all(startsWith(beside, "brindle_")))
  listed <- vapply(.Call("wrap__get_brindle_metadata", PACKAGE = "brindle")$functions, `[[`, "", "mod_name")
  expect_identical(paste0("wrap__", listed), names(routines))
  script <- make_wrappers(TRUE, "brindle")
  for (name in beside) expect_false(grepl(name, script, fixed = TRUE), label = name)
  # Each is reachable by its symbol in the namespace, as hand-written R code calls it.
  for (name in beside) expect_s3_class(get(name, envir = asNamespace("brindle")), "NativeSymbolInfo")
})

test_that("routines are found by registered name or symbol, never by dynamic lookup", {
  r <- create_router()
  router_add_path(r, "/a", "a")
  expect_identical(.Call("wrap__count_paths", r, PACKAGE = "brindle"), 1L)
  expect_identical(.Call(brindle:::wrap__count_paths, r), 1L)
  expect_true(is.loaded("wrap__count_paths", PACKAGE = "brindle"))
  expect_false(is.loaded("R_init_brindle", PACKAGE = "brindle"))
})

test_that("R refuses a call with the wrong number of arguments before it runs", {
  r <- create_router()
  for (name in names(routines)) {
    for (count in c(routines[[name]] + 1L, routines[[name]] - 1L)) {
      if (count < 0L) next
      args <- c(list(name), rep(list(r), count), list(PACKAGE = "brindle"))
      expect_error(do.call(.Call, args), "Incorrect number of arguments", label = paste(name, count))
    }
  }
  expect_identical(count_paths(r), 0L)
})

test_that("the namespace exports the user functions and not the services", {
  expect_setequal(
    getNamespaceExports("brindle"),
    c("create_router", "format_router", "router_add_path", "router_find_handler", "count_paths", "path_params",
      "route_request", "router_url", "router_check", "router_explain", "router_remove_path")
  )
})
