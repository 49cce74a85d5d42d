#' brindle: routing of URL-style paths
#'
#' A router stores path patterns, each with the id of the handler that serves
#' it, in a compressed prefix tree, and finds the handler of a concrete path
#' together with the values that the pattern's parameters capture.
#' [create_router()] makes a router, [router_add_path()] adds a pattern,
#' [router_find_handler()] matches a path, [count_paths()] counts the routes,
#' and printing a router (or [format_router()]) shows its routes and its tree.
#' [path_params()] takes one pattern apart, for instance to build a path from
#' parameter values.
#'
#' @section Patterns:
#' A pattern is literal text with parameters in it. A named parameter starts
#' with `:`; its name runs up to the next `-`, `.`, `/`, `:`, `~` or
#' backslash, or up to one of the suffixes `?`, `+` and `*`, which end the name
#' and set the parameter's kind. A parameter forms a *whole segment* when a
#' `/` comes right before it and a `/` or the end of the pattern right after
#' it. There are six kinds:
#'
#' | Written as | Kind | Matches | For example |
#' |---|---|---|---|
#' | `:name` | Normal | one segment: up to the next `/`, or up to the text that follows it; empty only where text follows | `/users/:id` matches `/users/42` with `id = "42"`, not `/users/` or `/users/42/x` |
#' | `:name?` within a segment | Optional | as `:name`, or nothing | `/:name?.json` matches `/x.json` and `/.json` (`name = ""`) |
#' | `:name?` as a whole segment | OptionalSegment | one segment, possibly empty | `/users/:id?` matches `/users/5` and `/users/`, not `/users` |
#' | `:name+` | OneOrMore | one or more characters, `/` included | `/files/:path+` matches `/files/a/b` with `path = "a/b"`, not `/files/` |
#' | `:name*` within a segment | ZeroOrMore | zero or more characters, `/` included | `/:name*.gz` matches `/a/b.gz` (`"a/b"`) and `/.gz` (`""`) |
#' | `:name*` as a whole segment | ZeroOrMoreSegment | the rest of the path, possibly empty | `/files/:path*` matches `/files/a/b` (`"a/b"`) and `/files/` (`""`) |
#'
#' A bare `*` or `+` is an unnamed parameter of the same kind as `:name*` or
#' `:name+`. Unnamed parameters are named by their marker and their place
#' among the pattern's unnamed parameters: `/+/x/*` has the parameters `+1`
#' and `*2`.
#'
#' Parameters can stand inside a segment, with text or other parameters
#' around them: `/:name.:ext` matches `/report.tar.gz` with `name = "report"`
#' and `ext = "tar.gz"`, `/:a-:b` matches `/x-y`, and `/:user-id` has one
#' parameter, `user`, followed by the text `-id`.
#'
#' Everything else is literal, `?` and `~` included. A backslash makes the
#' character after it literal: `\:`, `\*`, `\+` and `\\` stand for `:`, `*`,
#' `+` and a backslash. In R code a backslash is written twice, or the
#' pattern is written as a raw string: `"/a\\:b"` and \verb{r"(/a\\:b)"} both
#' match the path `/a:b`.
#'
#' @section Which route a path reaches:
#' Lookup walks the tree depth first and takes the first complete match. At
#' each point it tries, in this order:
#'
#' 1. the route that ends there, when the path ends there too;
#' 2. the literal text that continues with the path's next character;
#' 3. the parameters, by kind: Normal, Optional, OptionalSegment, OneOrMore,
#'    ZeroOrMore, ZeroOrMoreSegment.
#'
#' A parameter that text follows tries its shortest value first. When an
#' alternative fails further on, lookup backs up and tries the next one; the
#' first alternative that leads to a complete match wins, even when a later
#' one would have matched more literally. So `/users/new` takes the path
#' `/users/new` from `/users/:id`, which still takes `/users/newer`; but with
#' `/:a-:b` and `/:name.json`, the path `/x-y.json` reaches `/:a-:b`, with
#' `b = "y.json"`, because `-` comes before `.`.
#'
#' The tree knows a parameter by its kind, not by its name. Patterns that
#' differ only in their parameter names are one route: adding `/users/:name`
#' after `/users/:id` replaces that route's handler id and parameter names,
#' and [count_paths()] stays the same.
#'
#' A catch-all that some pattern continues after no longer ends a route of
#' its own: once `/files/*/meta` is added, `/files/*` matches neither
#' `/files/a/b` nor `/files/`.
#'
#' Between two whole-segment parameters that may be empty (`:name?`,
#' `:name*` or `*`), the slash may be missing from the path: `/:a?/:b?`
#' matches `/x` with `a = "x"` and `b = ""`, and `/*/:p*` matches `/x` with
#' `*1 = ""` and `p = "x"`.
#'
#' @section Building paths:
#' [path_params()] turns a pattern into a template for the glue package, in
#' which every parameter is a field in glue's backtick form, such as
#' ``{`id`}`` or ``{`*1`}``. Filled with the values a lookup captured, keyed by
#' the parameter names, it rebuilds the path; see [path_params()].
#'
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/new", "new_user")
#' router_add_path(r, "/users/:id/files/*", "user_file")
#' router_add_path(r, "/reports/:name.:ext", "report")
#' r
#'
#' router_find_handler(r, "/users/42")
#' router_find_handler(r, "/users/new")$id
#' router_find_handler(r, "/users/42/files/a/b.txt")$values
#' router_find_handler(r, "/reports/sales.tar.gz")$values
#' router_find_handler(r, "/users/42/")
#'
#' # Parameter names do not make a route: this replaces "user".
#' router_add_path(r, "/users/:name", "member")
#' router_find_handler(r, "/users/42")
#' count_paths(r)
#' @seealso [create_router()], [router_add_path()], [router_find_handler()],
#'   [count_paths()], [format_router()], [print.BrindleRouter()],
#'   [path_params()]
"_PACKAGE"
