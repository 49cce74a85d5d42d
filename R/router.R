# Documentation of the router functions. The functions themselves are defined
# in wrappers.R, which the package generates from its own routine table.

#' Create a router
#'
#' Makes a new, empty router. A router is a reference: R copies of it refer
#' to the same router, and a route added through one copy is seen through
#' all. It lives in memory only: a router saved with [saveRDS()] or
#' [save()] comes back without its routes and cannot be used (it prints as
#' one line that says so).
#'
#' @return A router, an external pointer of class `BrindleRouter`.
#' @seealso [router_add_path()] to add routes, [router_find_handler()] to
#'   match paths, [brindle] for the pattern language.
#' @examples
#' r <- create_router()
#' count_paths(r)
#'
#' # Copies share one router.
#' r2 <- r
#' router_add_path(r2, "/about", "about")
#' count_paths(r)
#' r
#' @name create_router
#' @usage create_router()
#' @export create_router
NULL

#' Add a route to a router
#'
#' Stores a path pattern with the id of the handler that serves it. Patterns
#' are written in the language described in [brindle]: literal text with
#' parameters such as `:id`, `:id?`, `:path*` or a bare `*`.
#'
#' Adding a pattern that reaches the same route as an existing one replaces
#' that route's handler id and parameter names, and the router keeps the same
#' number of routes. That happens for the same pattern, and for a pattern
#' that differs only in its parameter names: the route tree knows parameters
#' by their kind, not by their names.
#'
#' @param router A router made by [create_router()].
#' @param path The path pattern, a single string.
#' @param id The handler id, a single string (it may be empty).
#' @return `NULL`, invisibly. An argument that is not a single string, or a
#'   `router` that is not a usable router, is an error, and the router is
#'   left as it was.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/files/*", "file")
#' count_paths(r)
#'
#' # The same route under another parameter name: replaced, not added.
#' router_add_path(r, "/users/:name", "member")
#' count_paths(r)
#' router_find_handler(r, "/users/ada")
#' @name router_add_path
#' @usage router_add_path(router, path, id)
#' @export router_add_path
NULL

#' Find the handler of a path
#'
#' Matches a concrete path against the router's patterns and returns the
#' first route that matches, in the lookup order described in [brindle]. The
#' path is matched as it is: strip a query string and decode percent escapes
#' in the captured values yourself, if your paths have them.
#'
#' @param router A router made by [create_router()].
#' @param path The path to match, a single string.
#' @return `NULL` when no pattern matches; otherwise a list with `id`, the
#'   handler id, `keys`, the names of the pattern's parameters in pattern
#'   order (unnamed ones as `*1`, `+2`, ...), and `values`, the text each
#'   parameter captured. `keys` and `values` have the same length, 0 for a
#'   pattern without parameters.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/files/*", "user_file")
#' router_add_path(r, "/about", "about")
#'
#' router_find_handler(r, "/users/42")
#' router_find_handler(r, "/users/42/files/img/logo.png")
#' router_find_handler(r, "/about")
#' router_find_handler(r, "/teams/7")
#'
#' # Captured values as a named list, e.g. to call a handler function.
#' found <- router_find_handler(r, "/users/42/files/img/logo.png")
#' setNames(as.list(found$values), found$keys)
#' @name router_find_handler
#' @usage router_find_handler(router, path)
#' @export router_find_handler
NULL

#' Count the routes of a router
#'
#' Routes are only ever added or replaced, never removed, so the count never
#' goes down.
#'
#' @param router A router made by [create_router()].
#' @return The number of routes, an integer.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/a", "a")
#' router_add_path(r, "/b/:x", "b")
#' router_add_path(r, "/a", "c") # replaces the first route
#' count_paths(r)
#' @name count_paths
#' @usage count_paths(router)
#' @export count_paths
NULL

#' Describe a router
#'
#' Renders the router as text: one line that lists every route with its
#' handler id and the tokens of its pattern (texts as their bytes), then a
#' drawing of the route tree, one node a line. Printing a router shows the
#' same text; see [print.BrindleRouter()] for how to read the drawing.
#'
#' @param router A router made by [create_router()].
#' @return A single string, with line breaks.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/posts", "posts")
#' text <- format_router(r)
#' cat(text, "\n")
#' @name format_router
#' @usage format_router(router)
#' @export format_router
NULL

#' @details
#' The template is meant for the glue package: every parameter, whatever its
#' kind, becomes a field in glue's backtick form, ``{`name`}``, so that
#' names glue would not take as plain R names, such as `*1` or `+2`, work as
#' well. Filled with the values that [router_find_handler()] captured, keyed
#' by the parameter names, the template rebuilds the path: for patterns whose
#' parameters are all of the plain `:name` kind, finding a path and then
#' filling the template gives back the same path. Keep two things in mind:
#' values are paired with fields by name, so a pattern that uses one name
#' twice (`/:a/:a`) gets one value in both places (glue takes the last one
#' of that name); and literal braces
#' in a pattern pass into the template unchanged, where glue reads them as
#' fields of their own.
#' @examples
#' path_params("/reports/:name.:ext")
#'
#' @examplesIf requireNamespace("glue", quietly = TRUE)
#' # Rebuilding a path from the values a lookup captured.
#' pattern <- "/users/:user/posts/:post"
#' r <- create_router()
#' router_add_path(r, pattern, "post")
#' found <- router_find_handler(r, "/users/ada/posts/7")
#' values <- setNames(as.list(found$values), found$keys)
#' glue::glue_data(values, path_params(pattern)$glue)
#'
#' # Or build a new path from values of your own.
#' glue::glue_data(list(user = "grace", post = "12"), path_params(pattern)$glue)
#'
#' @rdname path_params
#' @name path_params
NULL
