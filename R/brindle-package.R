#' brindle: routing of URL-style paths
#'
#' A router stores path patterns, each with the id of the handler that serves
#' it, in a compressed prefix tree, and finds the handler of a concrete path
#' together with the values that the pattern's parameters capture.
#' [create_router()] makes a router, [router_add_path()] adds a pattern,
#' [router_find_handler()] matches a path, [router_remove_path()] takes a
#' route out again, [count_paths()] counts the routes,
#' printing a router shows its routes (and, on request, its tree) and
#' [as.data.frame()] lists them. [path_params()] takes one pattern apart,
#' for instance to build a path from parameter values.
#'
#' @section Patterns:
#' A pattern is literal text with parameters in it. A named parameter starts
#' with \code{:}; its name runs up to the next \code{-}, \code{.}, \code{/},
#' \code{:}, \code{~} or backslash, or up to one of the suffixes \code{?},
#' \code{+} and \code{*}, which end the name and set the parameter's kind. A
#' parameter forms a *whole segment* when a \code{/} comes right before it
#' and a \code{/} or the end of the pattern right after it. There are six
#' kinds:
#'
#' | Written as | Kind | Matches |
#' |---|---|---|
#' | \code{:name} | Normal | one segment, or up to text |
#' | \code{:name?} in segment | Optional | as \code{:name}, or nothing |
#' | \code{:name?} as segment | OptionalSegment | one segment, maybe empty |
#' | \code{:name+} | OneOrMore | one character or more |
#' | \code{:name*} in segment | ZeroOrMore | any characters |
#' | \code{:name*} as segment | ZeroOrMoreSegment | the rest, maybe empty |
#'
#' Only the \code{+} and \code{*} kinds match across a \code{/}; a Normal
#' parameter with text after it in its segment (\code{/:name.json}) stops
#' where that text matches.
#'
#' For example:
#'
#' * \code{/users/:id} matches \code{/users/42} with \code{id = "42"}, but
#'   not \code{/users/} or \code{/users/42/x}; a Normal parameter is empty
#'   only where text follows it.
#' * \code{/:name?.json} matches \code{/x.json} and \code{/.json} (with
#'   \code{name = ""}).
#' * \code{/users/:id?} matches \code{/users/5} and \code{/users/}, but not
#'   \code{/users}.
#' * \code{/files/:path+} matches \code{/files/a/b} with
#'   \code{path = "a/b"}, but not \code{/files/}.
#' * \code{/:name*.gz} matches \code{/a/b.gz} (\code{"a/b"}) and
#'   \code{/.gz} (\code{""}).
#' * \code{/files/:path*} matches \code{/files/a/b} (\code{"a/b"}) and
#'   \code{/files/} (\code{""}).
#'
#' A bare \code{*} or \code{+} is an unnamed parameter of the same kind as
#' \code{:name*} or \code{:name+}. Unnamed parameters are named by their
#' marker and their place among the pattern's unnamed parameters:
#' \code{/+/x/*} has the parameters \code{+1} and \code{*2}.
#'
#' Parameters can stand inside a segment, with text or other parameters
#' around them: \code{/:name.:ext} matches \code{/report.tar.gz} with
#' \code{name = "report"} and \code{ext = "tar.gz"}, \code{/:a-:b} matches
#' \code{/x-y}, and \code{/:user-id} has one parameter, \code{user}, followed
#' by the text \code{-id}.
#'
#' Everything else is literal, \code{?} and \code{~} included, and so are
#' other routers' parameter forms: \code{/users/{id}} and \code{/users/<id>}
#' match only those very paths. A backslash makes the character after it
#' literal: \code{\\:}, \code{\\*}, \code{\\+} and \code{\\\\} stand for
#' \code{:}, \code{*}, \code{+} and a backslash. In R code a backslash is
#' written twice, or the pattern is written as a raw string:
#' \code{"/a\\\\:b"} and \code{r"(/a\\:b)"} both match the path
#' \code{/a:b}.
#'
#' Some patterns do less than they seem to: see the section "Pitfalls" of
#' [router_add_path()].
#'
#' @section Which route a path reaches:
#' Lookup walks the tree depth first and takes the first complete match. At
#' each point it tries, in this order:
#'
#' 1. the route that ends there, when the path ends there too;
#' 2. the literal text that continues with the path's next character;
#' 3. the parameters, by kind: Normal, Optional, OptionalSegment,
#'    OneOrMore, ZeroOrMore, ZeroOrMoreSegment.
#'
#' A parameter that text follows tries its shortest value first. When an
#' alternative fails further on, lookup backs up and tries the next one; the
#' first alternative that leads to a complete match wins, even when a later
#' one would have matched more literally. So \code{/users/new} takes the
#' path \code{/users/new} from \code{/users/:id}, which still takes
#' \code{/users/newer}; but with \code{/:a-:b} and \code{/:name.json}, the
#' path \code{/x-y.json} reaches \code{/:a-:b}, with \code{b = "y.json"},
#' because \code{-} comes before \code{.}.
#'
#' The tree knows a parameter by its kind, not by its name. Patterns that
#' differ only in their parameter names are one route: adding
#' \code{/users/:name} after \code{/users/:id} replaces that route's handler
#' id and parameter names, and [count_paths()] stays the same.
#'
#' A catch-all that some pattern continues after no longer ends a route of
#' its own: once \code{/files/*/meta} is added, \code{/files/*} matches
#' neither \code{/files/a/b} nor \code{/files/}.
#'
#' Between two whole-segment parameters that may be empty (\code{:name?},
#' \code{:name*} or \code{*}), the slash may be missing from the path:
#' \code{/:a?/:b?} matches \code{/x} with \code{a = "x"} and \code{b = ""},
#' and \code{/*/:p*} matches \code{/x} with \code{*1 = ""} and
#' \code{p = "x"}.
#'
#' [router_explain()] shows, for one path, the routes the lookup met and
#' why it passed each over; [router_check()] decides, for a whole router,
#' which routes no path can reach, where their paths go instead, and what
#' each route replaced.
#'
#' @section Building paths:
#' [path_params()] turns a pattern into a template for the glue package, in
#' which every parameter is a field in glue's backtick form, such as
#' \code{{`id`}} or \code{{`*1`}}. Filled with the values a lookup captured,
#' keyed by the parameter names, it rebuilds the path; see [path_params()].
#'
#' @section Serving HTTP:
#' brindle matches paths and knows nothing of HTTP; [route_request()] gives
#' a web server the HTTP answer to each request from one router per method:
#' the route and its decoded values, a trailing-slash redirect, 405 with the
#' methods allowed, OPTIONS, 404, or 400 for a path that cannot be served.
#' [router_url()] builds the path of a route from values. The example
#' server, `system.file("examples", "rest-api.R", package = "brindle")`, is
#' a whole program built on them.
#'
#' A router cannot be sent to another process: build it again in each
#' worker (see [create_router()]).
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
#' as.data.frame(r)
#'
#' # Serving HTTP: one router per method.
#' routers <- list(GET = create_router(), DELETE = create_router())
#' router_add_path(routers$GET, "/books/:id", "get_book")
#' router_add_path(routers$DELETE, "/books/:id", "delete_book")
#' route_request(routers, "GET", "/books/Middlemarch%20II")$params
#' route_request(routers, "PUT", "/books/7")$allow
#' @seealso [create_router()], [router_add_path()], [router_find_handler()],
#'   [count_paths()], [format_router()], [print.BrindleRouter()],
#'   [as.data.frame.BrindleRouter()], [path_params()], [route_request()], [router_url()]
"_PACKAGE"
