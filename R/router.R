# Documentation of the router functions. The functions themselves are defined
# in wrappers.R, which the package generates from its own routine table.

#' brindle: routing of URL-style paths
#'
#' A router stores path patterns, each with the id of the handler that serves
#' it, in a compressed prefix tree, and finds the handler of a concrete path
#' together with the values that the pattern's parameters capture.
#'
#' Patterns are literal text with parameters: `:name` matches one path
#' segment, `:name?` an optional one, `:name+` and `:name*` one or more and
#' zero or more characters across segments; a bare `*` or `+` is an unnamed
#' catch-all, reported as `*1`, `+2` and so on. A backslash escapes the next
#' character.
#'
#' @seealso [create_router()], [router_add_path()], [router_find_handler()],
#'   [path_params()]
"_PACKAGE"

#' Create a router
#'
#' Makes a new, empty router. A router lives in memory only: R copies of it
#' refer to the same router, and one restored from a saved file cannot be
#' used.
#'
#' @return A router, an external pointer of class `BrindleRouter`.
#' @seealso [router_add_path()] to add routes, [router_find_handler()] to
#'   match paths.
#' @examples
#' r <- create_router()
#' count_paths(r)
#' @name create_router
#' @usage create_router()
#' @export create_router
NULL

#' Add a route to a router
#'
#' Stores a path pattern with the id of the handler that serves it. Adding a
#' pattern that reaches the same route as an existing one (the same pattern,
#' or one that differs only in its parameter names) replaces that route's
#' handler id.
#'
#' @param router A router made by [create_router()].
#' @param path The path pattern, a single string.
#' @param id The handler id, a single string.
#' @return `NULL`, invisibly.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/files/*", "file")
#' count_paths(r)
#' @name router_add_path
#' @usage router_add_path(router, path, id)
#' @export router_add_path
NULL

#' Find the handler of a path
#'
#' Matches a concrete path against the router's patterns.
#'
#' @param router A router made by [create_router()].
#' @param path The path to match, a single string.
#' @return `NULL` when no pattern matches; otherwise a list with `id`, the
#'   handler id, `keys`, the names of the pattern's parameters, and `values`,
#'   the text each parameter captured.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_find_handler(r, "/users/42")
#' router_find_handler(r, "/teams/7")
#' @name router_find_handler
#' @usage router_find_handler(router, path)
#' @export router_find_handler
NULL

#' Count the routes of a router
#'
#' @param router A router made by [create_router()].
#' @return The number of routes, an integer.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/a", "a")
#' router_add_path(r, "/a", "b")
#' count_paths(r)
#' @name count_paths
#' @usage count_paths(router)
#' @export count_paths
NULL

#' Describe a router
#'
#' Renders the router as text: its routes, then a drawing of its route tree.
#'
#' @param router A router made by [create_router()].
#' @return A single string.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/posts", "posts")
#' cat(format_router(r), "\n")
#' @name format_router
#' @usage format_router(router)
#' @export format_router
NULL
