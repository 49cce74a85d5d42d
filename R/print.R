#' Show a router at the console
#'
#' `format()` gives a router's text, exactly as [format_router()] does: one
#' header line that lists every route with its handler id and the tokens of
#' its pattern, then a drawing of the route tree. `print()`, which R calls
#' when a router is shown at the console, writes that text out.
#'
#' In the drawing each line is one node of the tree: literal text, or a
#' parameter drawn by its kind (`:` for `:name`, `?` and `??` for `:name?`
#' within a segment and as a whole segment, `+`, and `*` and `**` for
#' `:name*` or a bare `*` within a segment and as a whole segment). A bullet
#' and a number mark the node where a route ends; the number is the route's
#' place in the header, counted from 0.
#'
#' A router lives in memory only. A handle restored from a file (with
#' [readRDS()] or [load()]) has no router behind it, and every other function
#' of the package refuses it with an error; `format()` and `print()` give one
#' line that says so instead.
#'
#' @param x A router made by [create_router()].
#' @param ... Not used.
#' @return `format()`: a single string. `print()`: `x`, invisibly.
#' @seealso [format_router()], which gives the same text but fails for a
#'   restored handle.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/posts", "posts")
#' router_add_path(r, "/files/*", "file")
#' r
#'
#' # Routers are not saved with R objects.
#' file <- tempfile(fileext = ".rds")
#' saveRDS(r, file)
#' readRDS(file)
#' unlink(file)
#' @name print.BrindleRouter
#' @export
print.BrindleRouter <- function(x, ...) {
  cat(format(x), "\n", sep = "")
  invisible(x)
}

#' @rdname print.BrindleRouter
#' @export
format.BrindleRouter <- function(x, ...) {
  if (is_restored_handle(x)) {
    return("<BrindleRouter: restored from a file, no router behind it; make a new one with create_router()>")
  }
  format_router(x)
}

# R saves a handle's class but not its address. identical() compares external
# pointers by address (and their attributes), so a handle is a restored one
# exactly when it equals a freshly restored handle.
is_restored_handle <- function(x) {
  if (is.null(restored$handle)) {
    restored$handle <- unserialize(serialize(create_router(), NULL))
  }
  identical(x, restored$handle)
}

restored <- new.env(parent = emptyenv())
