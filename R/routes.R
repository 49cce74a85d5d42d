#' List a router's routes
#'
#' Gives one row per route, in the order in which the routes were first
#' added, which is also the order of their numbers in the tree drawing (see
#' [print.BrindleRouter()]).
#'
#' Each pattern is shown as it would be written: literal \code{:}, \code{*}, \code{+} and
#' backslashes get their backslash back, and where the parser needs one to
#' end a parameter name, to keep a \code{?} from being read as a suffix or to
#' keep a parameter from forming a whole segment, a backslash is put there
#' too. Adding the listed patterns, in order, with their ids, to a new router
#' gives a router with the same routes. A pattern is the one that last set
#' its route: after \code{/users/:id} and then \code{/users/:name}, the listing shows
#' \code{/users/:name}.
#'
#' The list is read straight from the router's table: patterns, ids and
#' names come back byte for byte, marked as UTF-8 where they are valid
#' UTF-8. Listing takes time in proportion to the number of routes, a
#' fraction of a second for a hundred thousand, and lets R act on Ctrl-C
#' meanwhile; printing lists only the routes it shows. A handle with no
#' router behind it (see [create_router()]) cannot be listed: that is an
#' error.
#'
#' @param x A router made by [create_router()].
#' @param row.names,optional Not used.
#' @param ... Not used.
#' @return A data frame with the columns `route`, the route's number (from 0,
#'   as the tree drawing shows it), `pattern`, the pattern as written, `id`,
#'   the handler id, and `keys`, a list of the parameter names of each
#'   pattern, in pattern order (unnamed ones as \code{*1}, `+2`, ...), as
#'   [router_find_handler()] reports them.
#' @seealso [print.BrindleRouter()] for the routes at a glance.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/files/*", "file")
#' router_add_path(r, "/a\\:b", "colon")
#' routes <- as.data.frame(r)
#' routes
#' routes$keys
#'
#' # An index page, or a check for patterns that clash, from the listing.
#' paste(routes$pattern, "->", routes$id)
#'
#' # The listed patterns build the same router again.
#' copy <- create_router()
#' for (i in seq_len(nrow(routes))) {
#'   router_add_path(copy, routes$pattern[[i]], routes$id[[i]])
#' }
#' identical(format_router(copy), format_router(r))
#' @export
as.data.frame.BrindleRouter <- function(x, row.names = NULL, optional = FALSE, ...) {
  route_list(x, Inf)
}

# The first `n` routes as a data frame, read from the table by native code.
route_list <- function(router, n) {
  routes <- .Call(brindle_list_routes, router, n)
  structure(routes, class = "data.frame", row.names = .set_row_names(length(routes$route)))
}
