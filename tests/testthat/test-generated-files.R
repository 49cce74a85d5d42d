# Files that are generated or kept by hand in step with others. Their source
# copies are reachable only when the tests run from the source tree.
source_file <- function(...) test_path("..", "..", ...)
in_source_tree <- function() file.exists(source_file("DESCRIPTION")) && file.exists(source_file("R", "wrappers.R"))

test_that("R/wrappers.R is what the package generates", {
  fresh <- make_wrappers(TRUE, "brindle")
  if (in_source_tree()) {
    committed <- readBin(source_file("R", "wrappers.R"), "raw", 1e6)
    expect_identical(committed, charToRaw(fresh), label = "R/wrappers.R (run `make wrappers`)")
  }
  # Installed, the script's functions are those of the namespace.
  defined <- new.env()
  eval(parse(text = fresh, keep.source = FALSE), defined)
  expect_setequal(ls(defined), c("create_router", "format_router", "router_add_path",
                                 "router_find_handler", "count_paths", "path_params"))
  for (name in ls(defined)) {
    installed <- get(name, envir = asNamespace("brindle"))
    expect_identical(formals(installed), formals(defined[[name]]), label = name)
    expect_identical(body(installed), body(defined[[name]]), label = name)
  }
})

test_that("src/Makevars builds every C++ source file", {
  skip_if_not(in_source_tree(), "not in the source tree")
  src <- source_file("src")
  sources <- list.files(src, pattern = "\\.cpp$", recursive = TRUE)
  makevars <- paste(readLines(file.path(src, "Makevars")), collapse = "\n")
  objects <- sub("^.*?OBJECTS\\s*=", "", makevars)
  objects <- strsplit(gsub("\\\\\n", " ", objects), "\\s+")[[1]]
  objects <- objects[nzchar(objects)]
  expect_setequal(objects, sub("\\.cpp$", ".o", sources))
})
