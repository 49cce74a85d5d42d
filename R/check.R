#' Check what a router's routes mean
#'
#' Decides, for every route, whether some request path reaches it, and gives
#' a shortest such path. Overlapping patterns are allowed and the lookup
#' picks among them by fixed rules (see "Which route wins" in [brindle]), so
#' a route can end up behind others that take every path it would match:
#' `router_check()` finds those routes, says where their paths go instead,
#' and lists what each route replaced when a later pattern reached the same
#' route.
#'
#' The answer is exact, not sampled: the lookup is a finite automaton over
#' the bytes of the path, and the check walks every state of it that some
#' path leads to, breadth first. `reachable` is `TRUE` with an `example` that
#' [router_find_handler()] sends to the route, `FALSE` when no path at all
#' reaches it, and `NA` only where the walk ran out of room (about two
#' million states; real route tables need thousands), which the print says.
#' Paths with a NUL byte, which R strings cannot hold, are not considered.
#' The check takes a few milliseconds for a table of a hundred routes and
#' well under a second for ten thousand. Ctrl-C stops it and leaves the
#' router as it was.
#'
#' @param router A router made by [create_router()].
#' @return A data frame of class `brindle_check`, one row per route in route
#'   order, with the columns
#'   * `route`, `pattern`, `id`: as [as.data.frame()] of the router gives
#'     them;
#'   * `reachable`: `TRUE`, `FALSE`, or `NA` where the check ran out of room;
#'   * `example`: a shortest path that finds the route, `NA` unless
#'     `reachable`;
#'   * `instead`: for a route that no path reaches, a data frame of where the
#'     paths of its own pattern (the paths it would match in a router of its
#'     own) go instead: `route`, the route that takes them (`NA` where they
#'     find no route at all), and an `example` path; it has no rows when the
#'     pattern matches no path even alone. `NULL` for other routes.
#'   * `replaced`: the patterns and ids, as `pattern (id)` separated by `; `,
#'     that earlier calls of [router_add_path()] set for this route before a
#'     later one replaced them; `NA` when none did.
#'
#'   Printed, it shows one summary line and then only the routes with
#'   findings.
#' @seealso [router_explain()] for why one path goes where it goes.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/new", "new_user")
#' router_add_path(r, "/users/:id", "user")
#' router_check(r)
#'
#' # A catch-all that another pattern continues never ends a path itself:
#' router_add_path(r, "/files/*", "file")
#' router_add_path(r, "/files/*/meta", "meta")
#' # A literal takes the empty rest and :p+ every other, leaving :q* nothing:
#' router_add_path(r, "/a/:p+", "plus")
#' router_add_path(r, "/a/:q*", "star")
#' router_add_path(r, "/a/", "index")
#' # A pattern that differs only in names replaces a route, silently:
#' router_add_path(r, "/users/:name", "member")
#' # Two parameters right after each other never match anything:
#' router_add_path(r, "/**", "never")
#' check <- router_check(r)
#' check
#' check[!check$reachable, c("route", "pattern")]
#' check$instead[[which(check$pattern == "/files/*")]]
#' @export
router_check <- function(router) .Call(brindle_router_check, router)

#' Explain where a path goes
#'
#' Lists the routes that the lookup of `path` met, in the order it met them,
#' each with what passed it over, and the route it found last. It comes from
#' the lookup itself, which reports each step as it takes it, so it gives
#' the same route as [router_find_handler()].
#'
#' Routes that the lookup never had to consider do not appear: a literal
#' branch is chosen by the path's next character, so routes under other
#' branches are never met. A route met several times is listed once, with
#' the last reason it was passed over.
#'
#' @param router A router made by [create_router()].
#' @param path The request path, a single string, as for
#'   [router_find_handler()].
#' @return A data frame of class `brindle_explain` with the columns `route`,
#'   `pattern`, `id`, `result` (`"matched"`, or why the route was passed
#'   over) and `at`, the byte of `path` (from 1) where that was decided: one
#'   past the end of the path where the path ended, `NA` for the route found
#'   and for a catch-all that never ends a path. When `path` finds a route,
#'   the last row is that route, with `result` `"matched"`; when it finds
#'   none, no row is. A lookup so long that tracing it would take memory
#'   that grows with the table times the path is an error.
#' @seealso [router_check()] for routes that no path reaches.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/new", "new_user")
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/users/:id/posts", "posts")
#' router_explain(r, "/users/newer")
#' router_explain(r, "/users/5/post")
#' router_explain(r, "/users/a/b")
#' @export
router_explain <- function(router, path) .Call(brindle_router_explain, router, path)

#' @export
print.brindle_check <- function(x, ...) {
  if (!has_columns(x, c("route", "pattern", "id", "reachable", "instead", "replaced"))) {
    print(as_plain_frame(x), ...)
  } else {
    writeLines(format(x, ...))
  }
  invisible(x)
}

#' @export
format.brindle_check <- function(x, ...) {
  if (!has_columns(x, c("route", "pattern", "id", "reachable", "instead", "replaced"))) {
    return(format(as_plain_frame(x), ...))
  }
  never <- which(x$reachable %in% FALSE)
  undecided <- which(is.na(x$reachable))
  replaced <- which(!is.na(x$replaced))
  findings <- c(
    if (length(never)) paste(length(never), "can never match"),
    if (length(undecided)) paste(length(undecided), "undecided (the check ran out of room)"),
    if (length(replaced)) paste(length(replaced), if (length(replaced) == 1) "replaced an earlier pattern" else "replaced earlier patterns")
  )
  routes <- paste(nrow(x), if (nrow(x) == 1) "route" else "routes")
  head <- if (length(findings)) paste0(routes, ": ", paste(findings, collapse = ", ")) else paste0(routes, ", all reachable")
  lines <- paste("<brindle check>", head)
  for (i in sort(unique(c(never, undecided, replaced)))) {
    lines <- c(lines, paste0("route ", x$route[[i]], " ", x$pattern[[i]], " (", x$id[[i]], ")"))
    if (i %in% never) lines <- c(lines, paste0("    can never match: ", instead_text(x, x$instead[[i]])))
    if (i %in% undecided) lines <- c(lines, "    undecided: the check ran out of room before it could tell")
    if (i %in% replaced) lines <- c(lines, paste0("    replaced ", x$replaced[[i]]))
  }
  lines
}

# Where the paths of a route that no path reaches go instead, in words.
instead_text <- function(x, instead) {
  if (is.null(instead) || nrow(instead) == 0) {
    return("its pattern matches no path at all")
  }
  example <- paste0(" (e.g. ", encodeString(instead$example, quote = "\""), ")")
  nothing <- is.na(instead$route)
  takers <- paste0("route ", instead$route, " ", x$pattern[match(instead$route, x$route)], example)[!nothing]
  parts <- c(if (any(nothing)) paste0("find nothing", example[nothing][[1]]),
             if (length(takers)) paste("go to", paste(takers, collapse = " and ")))
  more <- if (isFALSE(attr(instead, "complete"))) ", and more the check had no room to follow" else ""
  paste0("its paths ", paste(parts, collapse = ", or "), more)
}

#' @export
print.brindle_explain <- function(x, ...) {
  if (!has_columns(x, c("route", "pattern", "id", "result", "at"))) {
    print(as_plain_frame(x), ...)
  } else {
    writeLines(format(x, ...))
  }
  invisible(x)
}

#' @export
format.brindle_explain <- function(x, ...) {
  if (!has_columns(x, c("route", "pattern", "id", "result", "at"))) {
    return(format(as_plain_frame(x), ...))
  }
  matched <- x$result == "matched"
  head <- if (any(matched)) {
    i <- which(matched)
    paste0("route ", x$route[[i]], " ", x$pattern[[i]], " (", x$id[[i]], ") matched")
  } else {
    "no route matched"
  }
  lines <- paste0("<brindle explain> ", head, if (nrow(x) > sum(matched)) ", after:" else "")
  for (i in which(!matched)) {
    at <- if (is.na(x$at[[i]])) "" else paste0(" at byte ", x$at[[i]])
    lines <- c(lines, paste0("  route ", x$route[[i]], " ", x$pattern[[i]], " (", x$id[[i]], ") passed over", at,
                             ": ", x$result[[i]]))
  }
  if (isFALSE(attr(x, "complete"))) lines <- c(lines, "  (more routes were met than are listed)")
  lines
}

has_columns <- function(x, columns) all(columns %in% names(x))

as_plain_frame <- function(x) {
  class(x) <- "data.frame"
  x
}
