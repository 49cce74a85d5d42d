#' Remove a route
#'
#' Takes out of `router`, in place, the route that adding `path` would
#' replace: the one whose pattern has the same shape, which patterns that
#' differ only in their parameter names share (`/users/:id` and
#' `/users/:name`). The routes added after it move down by one in the
#' numbering that [print.BrindleRouter()] and [as.data.frame()] show, and
#' the router is then the one that adding the remaining patterns to a new
#' router, in their order, builds: the same lookups, and a catch-all that the
#' removed route continued (`/files/*` after `/files/*/meta`) matches again.
#' Every copy of the router handle sees the change.
#'
#' A removal takes some tens of microseconds in a router of ten thousand
#' routes (it moves a few numbers per route, and nothing in the tree), and
#' lets R act on Ctrl-C while it has not changed anything yet. In a router that holds
#' patterns whose place depends on the first text of the router's first
#' pattern (patterns that begin with a parameter, the empty pattern, or a
#' first character other than that of the first pattern), removing a pattern
#' that begins with that character builds the router's tree anew, which takes
#' about as long as adding all its patterns.
#'
#' A failed removal, for lack of memory or an interrupt, leaves the router as
#' it was. A router cannot be changed while a lookup or insertion on it is
#' still running (from R code that runs inside it, such as an event
#' handler): that is an error.
#'
#' @param router A router made by [create_router()].
#' @param path A pattern, as [router_add_path()] takes it.
#' @return The handler id of the route removed, invisibly; `NULL`, invisibly,
#'   when no route has the shape of `path`, and the router is unchanged.
#' @seealso [router_add_path()], [as.data.frame.BrindleRouter()].
#' @examples
#' r <- create_router()
#' router_add_path(r, "/files/*", "file")
#' router_add_path(r, "/files/*/meta", "meta")
#' router_find_handler(r, "/files/a")       # NULL: the catch-all is continued
#' router_remove_path(r, "/files/:x*/meta")  # the same shape
#' router_find_handler(r, "/files/a")$id    # "file" again
#' count_paths(r)
#' @export
router_remove_path <- function(router, path) {
  invisible(.Call(brindle_router_remove_path, router, path))
}
