#' Show a router at the console
#'
#' Printing a router shows how many routes it has and then its routes, one a
#' line: the route's number, its pattern as written (see
#' [as.data.frame.BrindleRouter()]) and its handler id, in the order in which
#' the routes were first added. After `n` routes the rest are only counted;
#' [as.data.frame()] lists them all. A pattern or id that is empty, holds
#' control characters or is not valid UTF-8 is shown quoted, with escapes;
#' one longer than the console is wide is cut short, with `...`.
#'
#' With `tree = TRUE` the drawing of the route tree follows, as
#' [format_router()] gives it. Each line is one node: literal text (in which
#' \code{:}, \code{?} and \code{+} are drawn as \code{\\:}, \code{\\?} and \code{\\+}), or a parameter drawn
#' by its kind: \code{:} for \code{:name}, \code{?} and \code{??} for \code{:name?} within a segment
#' and as a whole segment, \code{+}, and \code{*} and \code{**} for \code{:name*} or a bare \code{*}
#' within a segment and as a whole segment. A bullet and a number mark the
#' node where a route ends; the number is the one the listing shows.
#'
#' Printing never fails for a router: a handle with no router behind it
#' (restored from a file, or sent to another R process; see
#' [create_router()]) prints two lines that say so, and a tree whose drawing
#' would be too long for one R string (a table some twenty thousand
#' parameters deep) is not drawn: a line says so.
#'
#' @param x A router made by [create_router()].
#' @param n How many routes to show at most.
#' @param tree Whether to add the drawing of the route tree.
#' @param ... Not used.
#' @return `format()`: a character vector, one element a line. `print()`:
#'   `x`, invisibly.
#' @seealso [format_router()] for the router's full text,
#'   [as.data.frame.BrindleRouter()] for its routes as a data frame.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/posts", "posts")
#' router_add_path(r, "/files/*", "file")
#' r
#' print(r, tree = TRUE)
#' print(r, n = 1)
#'
#' # Routers are not saved with R objects.
#' file <- tempfile(fileext = ".rds")
#' saveRDS(r, file)
#' readRDS(file)
#' unlink(file)
#' @name print.BrindleRouter
#' @export
print.BrindleRouter <- function(x, n = 20L, tree = FALSE, ...) {
  writeLines(format(x, n = n, tree = tree))
  invisible(x)
}

#' @rdname print.BrindleRouter
#' @export
format.BrindleRouter <- function(x, n = 20L, tree = FALSE, ...) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 0) {
    stop("`n` must be a single number, 0 or more", call. = FALSE)
  }
  if (!is.logical(tree) || length(tree) != 1L || is.na(tree)) {
    stop("`tree` must be TRUE or FALSE", call. = FALSE)
  }
  if (is_restored_handle(x)) {
    return(restored_lines)
  }
  count <- count_paths(x)
  summary <- sprintf("<BrindleRouter> %d route%s", count, if (count == 1L) "" else "s")
  routes <- route_list(x, n)
  lines <- c(summary, route_lines(routes))
  if (count > nrow(routes)) {
    rest <- count - nrow(routes)
    lines <- c(lines, sprintf("# ... and %d more route%s: as.data.frame() lists them all", rest, if (rest == 1L) "" else "s"))
  }
  if (tree) {
    lines <- c(lines, "", tree_drawing(x))
  }
  lines
}

# The drawing of the route tree: the lines of format_router()'s text after
# the first, which lists the routes, without the closing " }".
tree_drawing <- function(x) {
  text <- tryCatch(format_router(x), error = function(e) NULL)
  if (is.null(text)) {
    return("# too large to draw: the tree's text would not fit in one R string")
  }
  text <- `Encoding<-`(text, "bytes")
  start <- regexpr("\n", text, fixed = TRUE, useBytes = TRUE)
  drawing <- substr(text, start + 1L, nchar(text, "bytes") - 3L)
  `Encoding<-`(strsplit(drawing, "\n", fixed = TRUE, useBytes = TRUE)[[1]], "UTF-8")
}

restored_lines <- c(
  "<BrindleRouter> no router behind this handle",
  "# saved and restored, or sent to another R process: build it again here"
)

# A table: number, pattern and id, columns aligned by their width on the
# console and cut to fit in it.
route_lines <- function(routes) {
  if (length(routes$route) == 0L) {
    return(character())
  }
  number <- format(c("route", routes$route), justify = "right")
  width <- getOption("width", 80L)
  id <- shown(c("id", routes$id), max(10L, width %/% 4L))
  pattern <- shown(c("pattern", routes$pattern), max(10L, width - 5L - max(nchar(number)) - max(nchar(id, "width"))))
  paste0(" ", number, "  ", pad(pattern), "  ", id)
}

# Text as it can be shown on one line: plain where that is unambiguous,
# otherwise quoted with escapes; at most `limit` columns wide.
shown <- function(x, limit) {
  plain <- validUTF8(x) & nzchar(x) & !grepl("[[:cntrl:]]|^\\s|\\s$|^\"", x, perl = TRUE, useBytes = TRUE)
  odd <- x[!plain]
  Encoding(odd[!validUTF8(odd)]) <- "bytes"
  x[!plain] <- encodeString(odd, quote = "\"")
  long <- nchar(x, "width") > limit
  x[long] <- paste0(strtrim(x[long], limit - 3L), "...")
  x
}

pad <- function(x) {
  paste0(x, strrep(" ", max(nchar(x, "width")) - nchar(x, "width")))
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
