# Every routine converts its arguments the same way; each table runs against
# every routine that takes that kind of argument, on a router that must come
# out of every failed call unchanged.

router_taking <- list(
  format_router = function(router) format_router(router),
  router_add_path = function(router) router_add_path(router, "/new", "new"),
  router_find_handler = function(router) router_find_handler(router, "/users/1"),
  count_paths = function(router) count_paths(router)
)

text_taking <- list(
  "router_add_path(path)" = function(r, text) router_add_path(r, text, "new"),
  "router_add_path(id)" = function(r, text) router_add_path(r, "/new", text),
  "router_find_handler(path)" = function(r, text) router_find_handler(r, text),
  "path_params(path)" = function(r, text) path_params(text),
  "make_brindle_wrappers(package_name)" = function(r, text) make_wrappers(FALSE, text)
)

# Runs every case against every call, checking the message and that the
# router still reads the same and still works afterwards.
expect_refusals <- function(cases, calls, call_with) {
  r <- create_router()
  router_add_path(r, "/users/:id", "user")
  before <- format_router(r)
  for (case in cases) {
    for (name in names(calls)) {
      label <- sprintf("%s with %s", name, case$label)
      expect_error_message(call_with(calls[[name]], r, case$value), case$message, label = label)
      expect_identical(format_router(r), before, label = label)
    }
  }
  expect_identical(router_find_handler(r, "/users/7")$values, "7")
}

case <- function(label, value, message) list(label = label, value = value, message = message)

null_address <- "expected non-null pointer in externalptr, instead "

test_that("router arguments are checked by type, address and tag, in that order", {
  relabelled <- saved_handle()
  class(relabelled) <- c("say \"hi\"", "back\\slash")
  unclassed <- saved_handle()
  class(unclassed) <- NULL
  percent <- saved_handle()
  class(percent) <- "100% %s %d %n"
  foreign_saved <- unserialize(serialize(foreign_pointer(), NULL))
  cases <- list(
    case("a string", "abc", "Expected ExternalPtr got Strings"),
    case("NULL", NULL, "Expected ExternalPtr got Null"),
    case("an empty list", list(), "Expected ExternalPtr got List"),
    case("an integer", 1L, "Expected ExternalPtr got Integers"),
    case("a double", 1, "Expected ExternalPtr got Doubles"),
    case("a logical", TRUE, "Expected ExternalPtr got Logicals"),
    case("a complex", 1i, "Expected ExternalPtr got Complexes"),
    case("a raw vector", raw(1), "Expected ExternalPtr got Raw"),
    case("a symbol", as.name("r"), "Expected ExternalPtr got Symbol"),
    case("a pairlist", pairlist(a = 1), "Expected ExternalPtr got Pairlist"),
    case("a closure", function() NULL, "Expected ExternalPtr got Function"),
    case("an environment", globalenv(), "Expected ExternalPtr got Environment"),
    case("a call", quote(f(x)), "Expected ExternalPtr got Language"),
    case("a builtin", sum, "Expected ExternalPtr got Builtin"),
    case("a special", `if`, "Expected ExternalPtr got Special"),
    case("an expression", expression(1), "Expected ExternalPtr got Expressions"),
    case("byte code", compiler::compile(quote(1)), "Expected ExternalPtr got Bytecode"),
    case("an S4 object", getClass("numeric"), "Expected ExternalPtr got S4"),
    case("a saved router", saved_handle(),
         paste0(null_address, "ExternalPtr.set_class([\"BrindleRouter\"])")),
    case("a saved router with quoted classes", relabelled,
         paste0(null_address, "ExternalPtr.set_class([\"say \\\"hi\\\"\", \"back\\\\slash\"])")),
    case("a saved router without class", unclassed, paste0(null_address, "ExternalPtr")),
    case("a saved router with a percent class", percent,
         paste0(null_address, "ExternalPtr.set_class([\"100% %s %d %n\"])")),
    case("a foreign pointer", foreign_pointer(), "Incorrect external pointer type brindle::BrindleRouter"),
    case("a saved foreign pointer", foreign_saved,
         paste0(null_address, "ExternalPtr.set_class([\"NativeSymbol\"])"))
  )
  expect_refusals(cases, router_taking, function(call, r, value) call(value))
})

test_that("text arguments must be one string, or a symbol", {
  cases <- list(
    case("NA", NA, "Must not be NA."),
    case("NA_integer_", NA_integer_, "Must not be NA."),
    case("NA_real_", NA_real_, "Must not be NA."),
    case("NA_character_", NA_character_, "Must not be NA."),
    case("NA_complex_", NA_complex_, "Must not be NA."),
    case("character(0)", character(0), "Expected non zero length"),
    case("NULL", NULL, "Expected non zero length"),
    case("an empty list", list(), "Expected non zero length"),
    case("an empty environment", new.env(), "Expected non zero length"),
    case("two strings", c("a", "b"), "Expected Scalar, got Strings"),
    case("NA and a string", c(NA, "a"), "Expected Scalar, got Strings"),
    case("a compact sequence", 1:2, "Expected Scalar, got Integers"),
    case("a double", 1, "Expected Strings got Doubles"),
    case("NaN", NaN, "Expected Strings got Doubles"),
    case("TRUE", TRUE, "Expected Strings got Logicals"),
    case("a factor", factor("a"), "Expected Strings got Integers"),
    case("a list of a string", list("a"), "Expected Strings got List"),
    case("a one-variable environment", list2env(list(a = 1)), "Expected Strings got Environment"),
    case("a foreign pointer", foreign_pointer(), "Expected Strings got ExternalPtr")
  )
  expect_refusals(cases, text_taking, function(call, r, value) call(r, value))
})

test_that("symbols, empty strings and deferred strings pass as texts", {
  cases <- list(
    list(value = as.name("x"), text = "x"),
    list(value = "", text = ""),
    list(value = as.character(7L), text = "7"),
    list(value = "/caf\u00e9", text = "/caf\u00e9")
  )
  for (case in cases) {
    expect_identical(path_params(case$value)$glue, case$text)
    r <- create_router()
    router_add_path(r, case$value, case$value)
    expect_identical(router_find_handler(r, case$value)$id, case$text)
  }
})

test_that("the first wrong argument decides the message", {
  r <- create_router()
  cases <- list(
    list(quote(router_add_path("x", NA, 1)), "Expected ExternalPtr got Strings"),
    list(quote(router_add_path(r, NA, 1)), "Must not be NA."),
    list(quote(router_add_path(r, "/a", 1)), "Expected Strings got Doubles"),
    list(quote(router_find_handler(NULL, character(0))), "Expected ExternalPtr got Null"),
    list(quote(router_find_handler(r, c("a", "b"))), "Expected Scalar, got Strings"),
    list(quote(make_wrappers(NA, 1)), "Must not be NA."),
    list(quote(make_wrappers(TRUE, 1)), "Expected Strings got Doubles")
  )
  for (case in cases) {
    expect_error_message(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  }
  expect_identical(count_paths(r), 0L)
})

test_that("use_symbols must be a single logical that is not NA", {
  cases <- list(
    list(NA, "Must not be NA."),
    list(logical(0), "Expected non zero length"),
    list(c(TRUE, FALSE), "Expected Scalar, got Logicals"),
    list(1L, "Expected Logicals got Integers"),
    list("TRUE", "Expected Logicals got Strings")
  )
  for (case in cases) {
    expect_error_message(make_wrappers(case[[1]], "brindle"), case[[2]], label = deparse(case[[1]]))
  }
})
