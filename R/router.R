# Documentation of the router functions. The functions themselves are defined
# in wrappers.R, which the package generates from its own routine table.

#' Create a router
#'
#' Makes a new, empty router. A router is a reference: R copies of it refer
#' to the same router, and a route added through one copy is seen through
#' all.
#'
#' A router lives in the memory of the R process that made it. R does not
#' save it: a router saved with [saveRDS()] or [save()], or sent to another
#' process (a PSOCK cluster worker of the parallel package, a future, a
#' callr or mirai child), arrives as a handle with nothing behind it. It
#' prints as two lines that say so, and every function of the package
#' refuses it with the error
#' \code{expected non-null pointer in externalptr, instead ExternalPtr.set_class(["BrindleRouter"])}.
#' Send the routes instead (a data frame from [as.data.frame()], or the
#' code that adds them), and build the router again in the process that
#' uses it, as the examples show. A forked worker ([parallel::mclapply()])
#' shares the parent's memory and can use its routers.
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
#'
#' # A router does not survive being saved, or sent to another process.
#' copy <- unserialize(serialize(r, NULL))
#' copy
#' try(router_find_handler(copy, "/about"))
#'
#' # So send a function that builds it, and call that in the worker.
#' build_router <- function() {
#'   r <- create_router()
#'   brindle::router_add_path(r, "/users/:id", "user")
#'   r
#' }
#' \donttest{
#' cluster <- parallel::makeCluster(1)
#' invisible(parallel::clusterEvalQ(cluster, library(brindle)))
#' parallel::clusterExport(cluster, "build_router")
#' invisible(parallel::clusterEvalQ(cluster, router <- build_router()))
#' parallel::parLapply(cluster, c("/users/1", "/users/2"), function(path) {
#'   router_find_handler(router, path)$values
#' })
#' parallel::stopCluster(cluster)
#' }
#' @name create_router
#' @usage create_router()
#' @export create_router
NULL

#' Add a route to a router
#'
#' Stores a path pattern with the id of the handler that serves it. Patterns
#' are written in the language described in [brindle]: literal text with
#' parameters such as \code{:id}, \code{:id?}, \code{:path*} or a bare
#' \code{*}.
#'
#' Adding a pattern that reaches the same route as an existing one replaces
#' that route's handler id and parameter names, and the router keeps the same
#' number of routes. That happens for the same pattern, and for a pattern
#' that differs only in its parameter names: the route tree knows parameters
#' by their kind, not by their names.
#'
#' @section Pitfalls:
#' Every text is a valid pattern, so a mistake in a pattern is never an
#' error; it is a route that does something else. Each of these is shown
#' with two lines in the examples.
#'
#' * *A catch-all that another pattern continues stops matching on its
#'   own.* After \code{/files/*} and \code{/files/*/meta}, the paths
#'   \code{/files/a/b} and \code{/files/} find nothing: the catch-all now
#'   leads on to \code{/meta}. Use \code{/files/:name/meta} for the longer
#'   route, or put it under another prefix.
#' * *A pattern that differs only in its names replaces the route.*
#'   \code{/users/:name} after \code{/users/:id} leaves one route, with the
#'   later id and the name \code{name}. Check [as.data.frame()] of the
#'   router, or [count_paths()], after adding routes that look alike.
#' * *The empty pattern is the first literal text at the root, not the
#'   empty path.* It ends at the tree's root, whose text is what every
#'   pattern added so far begins with: after \code{/users}, adding
#'   \code{""} replaces the route of \code{/users}. Start every pattern
#'   with \code{/}, and match \code{/} with the pattern \code{/}. Other
#'   routers' parameter forms are no parameters here either:
#'   \code{/users/{id}} and \code{/users/<id>} are literal text, and
#'   \code{/users/:} is a parameter with the empty name.
#' * *A \code{:name} right before another parameter takes one byte.* In
#'   \code{/:a:b} the first parameter takes the shortest value it can, one
#'   byte, and the next one takes the rest; if that is \code{+} or
#'   \code{*} kind, the rest may start with \code{/}: \code{/:a:b+}
#'   matches \code{/x/y} with \code{a = "x"} and \code{b = "/y"}. Put
#'   literal text between parameters (\code{/:a-:b}).
#' * *A value that is not valid UTF-8 drops its pair.* A value cut inside a
#'   multi-byte character, such as the one byte of \code{/:a:b} on
#'   \code{/é}, is left out of \code{keys} and \code{values} of
#'   [router_find_handler()], and so is a parameter whose name is not
#'   valid UTF-8: the result can have fewer pairs than the pattern has
#'   parameters. Match pairs by name, not by place.
#' * *Some names break a glue template.* [path_params()] writes each
#'   parameter as \code{{`name`}}; a name holding a backtick (as in
#'   \samp{/:a`b}) ends that field early, and glue fails or reads
#'   something else. Literal braces in a pattern become glue fields too.
#'   Keep names to letters, digits and \code{_}.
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
#'
#' # Pitfalls, two lines each.
#' # A catch-all that another pattern continues:
#' router_add_path(r, "/files/*/meta", "meta")
#' router_find_handler(r, "/files/a/b") # NULL, as is "/files/"
#'
#' # A pattern that differs only in names (as above):
#' router_add_path(r, "/users/:user_id", "profile")
#' as.data.frame(r)[, c("pattern", "id")] # one /users route, now "profile"
#'
#' # The empty pattern names the text at the root (in a new router):
#' r2 <- create_router()
#' router_add_path(r2, "/users", "list")
#' router_add_path(r2, "", "root")
#' router_find_handler(r2, "/users")$id # "root"
#'
#' # The parameter syntax of other routers is literal text:
#' router_add_path(r2, "/books/{id}", "book")
#' router_find_handler(r2, "/books/7") # NULL: the braces are literal text
#'
#' # A parameter right before another takes one byte:
#' router_add_path(r2, "/pair/:a:b+", "pair")
#' router_find_handler(r2, "/pair/x/y")$values # "x" and "/y"
#'
#' # A value cut inside a character drops its pair:
#' router_add_path(r2, "/cut/:a:b", "cut")
#' router_find_handler(r2, "/cut/\u00e9x")$keys # none: a and b split the é
#'
#' # A backtick in a name breaks the glue template:
#' path_params("/:a\u0060b")$glue # the field ends after a: glue fails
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
#'   order (unnamed ones as \code{*1}, `+2`, ...), and `values`, the text each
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
#' Adding a pattern of a shape the router has replaces that route and leaves
#' the count as it is; [router_remove_path()] takes a route out.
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
#' `path_params()` parses the pattern as [router_add_path()] does, without a
#' router. `keys` lists the parameters in pattern order, each under the name
#' [router_find_handler()] reports for it: the written name of a named
#' parameter (which may be empty, as in \code{/users/:}), and \code{*1},
#' \code{+2}, ... for unnamed ones, numbered by their place among the
#' unnamed parameters. A name used twice is listed twice. The suffix that
#' sets a parameter's kind is not part of its name: \code{/files/:path*}
#' has the key \code{path}.
#'
#' `glue` is the pattern with every parameter, whatever its kind, replaced
#' by a field in glue's backtick form, \code{{`name`}}, so that names glue
#' would not take as plain R names, such as \code{*1} or \code{+2}, work as
#' well. Literal text stays as written, escapes included, so the template
#' of \code{/a\\:b/:id} is \code{/a\\:b/{`id`}}; only patterns without
#' escapes give a template that is also a path.
#'
#' Filled with the values that [router_find_handler()] captured, keyed by
#' the parameter names, the template rebuilds the path: for patterns whose
#' parameters are all of the plain \code{:name} kind, finding a path and then
#' filling the template gives back the same path. To build a link from
#' values of your own, encode each with
#' \code{utils::URLencode(value, reserved = TRUE)} first, so that a
#' \code{/}, \code{?}, \code{#} or space in a value stays inside its
#' segment; a server that decodes captured values with
#' [utils::URLdecode()] then gets the value back.
#'
#' Keep three things in mind: values are paired with fields by name, so a
#' pattern that uses one name twice (\code{/:a/:a}) gets one value in both
#' places (glue takes the last one of that name); a name that holds a
#' backtick (\samp{/:a`b}) ends its field early, and glue fails or reads
#' something else; and literal braces in a pattern pass into the template
#' unchanged, where glue reads them as fields of their own.
#' @seealso [router_find_handler()] for the values a path captures,
#'   [brindle] for the pattern language.
#' @examples
#' path_params("/reports/:name.:ext")
#' path_params("/files/:path*")
#' path_params("/+/x/*")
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
#' # Or build a new path from values of your own, encoded first.
#' mine <- list(user = "grace hopper", post = "notes/1")
#' encoded <- lapply(mine, utils::URLencode, reserved = TRUE)
#' link <- glue::glue_data(encoded, path_params(pattern)$glue)
#' link
#' utils::URLdecode(router_find_handler(r, link)$values)
#'
#' @rdname path_params
#' @name path_params
NULL
