# A router handle as R restores it from a file: tag and class survive, the
# address does not.
saved_handle <- function(router = create_router()) {
  unserialize(serialize(router, NULL))
}

# An external pointer made by other code, with a live address that must never
# be read as a router.
foreign_pointer <- function() {
  getNativeSymbolInfo("wrap__count_paths", "brindle")$address
}

# The condition message of the error `expr` raises, or NULL when it raises none.
error_message <- function(expr) {
  tryCatch({
    expr
    NULL
  }, error = conditionMessage)
}

expect_error_message <- function(expr, message, label = NULL) {
  expect_identical(error_message(expr), message, label = label)
}

make_wrappers <- function(use_symbols, package_name) {
  .Call("wrap__make_brindle_wrappers", use_symbols, package_name, PACKAGE = "brindle")
}
