#' Answer an HTTP request from routers, one per method
#'
#' Gives the HTTP decision for one request: its status, and the route found
#' with its decoded values, the methods allowed, or where to redirect. It
#' serves nothing itself: a server calls it with each request's method and
#' path and acts on the answer, as the example server does
#' (`system.file("examples", "rest-api.R", package = "brindle")`).
#'
#' @section The status:
#' The first rule that applies gives it.
#'
#' 1. **400** when the path cannot be served: it does not begin with
#'    \code{/}; it holds a control character; a \code{\%} is not followed by
#'    two hex digits (\code{\%ZZ}, \code{\%4}); it decodes to a NUL
#'    (\code{\%00}) or to bytes that are not UTF-8 (\code{\%C3\%28}); or a
#'    piece of it between two slashes or backslashes, encoded or not, is or
#'    decodes to \code{.} or \code{..} (\code{/../}, \code{/\%2e\%2e/}, and
#'    also \code{a\%2F..\%2Fb}, so that a value cannot carry a \code{..} to a
#'    handler that joins it to a directory). Likewise when the route found
#'    would give a value that is \code{.} or \code{..}, or holds one between
#'    slashes: \code{/:name.zip} takes \code{..} from \code{/...zip}.
#'    `error` says which.
#' 2. **200** when the method's router finds the path. HEAD uses the GET
#'    router when `routers` has no HEAD router.
#' 3. **301** (GET, HEAD) or **308** (other methods, which it makes keep
#'    their method and body) when the method's router finds the path only
#'    with its final \code{/} removed or added; `location` is that form.
#' 4. **405** when other methods' routers find the path; `allow` names them.
#' 5. **404** otherwise.
#'
#' OPTIONS goes to an OPTIONS router when `routers` has one and it finds the
#' path (200, with `allow` as well). Otherwise it is answered here: 204 with
#' `allow` when any router finds the path, then the redirect and 404 as
#' above. The request \code{OPTIONS *} (`path` \code{"*"}) gets 204 with
#' every method of `routers`.
#'
#' A redirect's `location` never begins with \code{//} or \code{/\\}, which
#' a browser reads as the address of another server: such a path gets 404
#' instead. In a location, a byte that a URL may not hold as it stands (a
#' space, a non-ASCII byte, \verb{"}, \code{<}, \code{>}, \code{\\},
#' \code{^}, a backtick, \code{\{}, \code{|}, \code{\}}) is percent-encoded.
#'
#' @section Values:
#' The path is matched as it came, still encoded, so an encoded slash
#' (\code{\%2F}) stays inside its segment: \code{/authors/AC\%2FDC/books}
#' reaches \code{/authors/:author/books} with `author` \code{"AC/DC"}. Each
#' value is then decoded from percent-encoding as UTF-8; a \code{+} stays a
#' \code{+}. Literal text in a pattern must therefore be written as paths
#' arrive: \code{/caf\%C3\%A9}, with the escapes.
#'
#' @section Cost:
#' One native call: a request that finds its route costs one lookup, its
#' path's checks and decoding (linear in its length: a 64 KB path takes tens
#' of microseconds) and the answer's list; `make bench` compares it with
#' [router_find_handler()]. A 405 or an OPTIONS looks the path up in every
#' router, a redirect once more in the method's router.
#'
#' @param routers A list of routers made by [create_router()], named by the
#'   HTTP methods they serve, such as `list(GET = r1, POST = r2)`. Method
#'   names are compared exactly, so write them in upper case.
#' @param method The request's method, such as \code{"GET"}.
#' @param path The request's path as the server received it: still
#'   percent-encoded, without the query string (httpuv's `PATH_INFO`).
#' @param dot_segments What to do with a segment that is or decodes to
#'   \code{.} or \code{..}: \code{"reject"}, the default, answers 400;
#'   \code{"remove"} removes them as RFC 3986 does (section 5.2.4:
#'   \code{/a/b/../c} becomes \code{/a/c}) and routes what is left. Dots
#'   between encoded slashes or backslashes are refused either way.
#' @param trailing_slash \code{"redirect"}, the default, redirects a path
#'   found only in its other trailing-slash form (rule 3 above);
#'   \code{"strict"} does not, and such a path goes on to 405 or 404.
#' @return A list of seven fields, those that do not apply being `NULL`:
#'   * `status`: the HTTP status, an integer: 200, 204, 301, 308, 400, 404
#'     or 405.
#'   * `id`: the handler id of the route found (200).
#'   * `pattern`: that route's pattern as written, as
#'     [as.data.frame()][as.data.frame.BrindleRouter()] lists it: a label
#'     for logs and metrics with one value per route, not per path.
#'   * `params`: the route's values, decoded, as a named list of strings,
#'     ready for [do.call()]; names as [router_find_handler()] gives them
#'     (unnamed parameters as \code{*1}, \code{+2}, ...).
#'   * `allow`: for 405 and OPTIONS, the methods allowed for the path, a
#'     character vector in the order of `routers`, with HEAD after GET
#'     (unless there is a HEAD router) and OPTIONS last. Join them with
#'     \code{", "} for the `Allow` header.
#'   * `location`: for 301 and 308, the path to redirect to. Add the
#'     request's query string, if any.
#'   * `error`: for 400, why, in a few words (such as \code{"the path holds a
#'     bad percent-escape"}), fit to show to the client.
#' @seealso [router_url()] to build paths that route back;
#'   [router_find_handler()] for a plain lookup.
#' @examples
#' routers <- list(GET = create_router(), POST = create_router())
#' router_add_path(routers$GET, "/books", "list_books")
#' router_add_path(routers$GET, "/books/:id", "get_book")
#' router_add_path(routers$POST, "/books", "add_book")
#'
#' answer <- route_request(routers, "GET", "/books/Middlemarch%20II")
#' answer$status
#' answer$id
#' answer$params
#'
#' route_request(routers, "GET", "/books/")$location    # 301
#' route_request(routers, "POST", "/books/")$status     # 308
#' route_request(routers, "PUT", "/books")$allow        # 405
#' route_request(routers, "OPTIONS", "/books")$allow    # 204
#' route_request(routers, "GET", "/books/%2e%2e")$error # 400
#' route_request(routers, "GET", "/authors")$status     # 404
#'
#' # A handler per id, called with the values.
#' handlers <- list(get_book = function(id) paste("book", id))
#' answer <- route_request(routers, "GET", "/books/7")
#' do.call(handlers[[answer$id]], answer$params)
#' @export
route_request <- function(routers, method, path, dot_segments = "reject", trailing_slash = "redirect") {
  .Call(brindle_route_request, routers, method, path, dot_segments, trailing_slash)
}

#' Build the path of a route from values
#'
#' Gives the path of the route stored under the handler id `id`, with
#' `params` filled in and percent-encoded, so that [route_request()] finds
#' that route in it and decodes the same values: a link back to a route.
#'
#' @section Which route:
#' Among the routes stored under `id`, in the order they were first added,
#' the first that takes the names given: each name in `params` is one of its
#' parameters, and each parameter that cannot be empty (\code{:name},
#' \code{:name+}, \code{+}) has a value that is not empty. A parameter that
#' may be empty (\code{:name?}, \code{:name*}, \code{*}) may be left out,
#' and is then empty. So with \code{/books} and \code{/books/:id} both under
#' \code{"books"}, `list()` gives \code{/books} and `list(id = 7)` gives
#' \code{/books/7}.
#'
#' @section Encoding:
#' Each value is written as UTF-8 and percent-encoded: letters, digits,
#' \code{-._~} and \verb{!$&'()*+,;=:@} stay as they are, every other byte
#' becomes an escape. A value of \code{:name} or \code{:name?} stays in its
#' segment: its \code{/} is encoded too, and [route_request()] decodes it
#' back. A value of \code{:name+}, \code{:name*}, \code{*} or \code{+} keeps
#' its \code{/}. A value's character that would end it early, the first of
#' the text after it in the pattern, is encoded as well: `name = "a.b"` in
#' \code{/:name.:ext} is written \code{a\%2Eb}. The pattern's own text is
#' copied as it stands.
#'
#' @section Errors:
#' An error says why there is no path: no route has the id; no route with
#' the id takes the names given (with, for each, the name it lacks or does
#' not have); or the path does not route back, because [route_request()]
#' would refuse it (a value that is or makes a \code{.} or \code{..}
#' segment, or one that would begin inside a percent-escape that the
#' pattern's text starts, as \code{/\%2:code} with `code = "F"`) or
#' another route takes it first (\code{/users/new}, added before, for
#' \code{/users/:id} with `id = "new"`). The check routes the path as
#' `route_request(list(GET = router), "GET", path)` does.
#'
#' @param router A router made by [create_router()].
#' @param id The handler id of the route, as given to [router_add_path()].
#' @param params The values of the route's parameters: a named list (or a
#'   named character vector) of single strings or numbers, named as
#'   [router_find_handler()] names them (unnamed parameters as \code{*1},
#'   \code{+2}, ...).
#' @return The path, a single string.
#' @seealso [route_request()], which reads the values back.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/books/:id", "get_book")
#' router_add_path(r, "/files/*", "get_file")
#' router_add_path(r, "/books", "books")
#' router_add_path(r, "/shelves/:shelf/books", "books")
#'
#' router_url(r, "get_book", list(id = "Middlemarch II"))
#' router_url(r, "get_book", list(id = "AC/DC"))
#' router_url(r, "get_file", list(`*1` = "css/site.css"))
#' router_url(r, "books")
#' router_url(r, "books", list(shelf = 3))
#'
#' path <- router_url(r, "get_book", list(id = "caf\u00e9 & cr\u00e8me"))
#' route_request(list(GET = r), "GET", path)$params
#'
#' try(router_url(r, "get_book"))
#' try(router_url(r, "get_book", list(id = "..")))
#' @export
router_url <- function(router, id, params = list()) {
  values <- url_values(params)
  .Call(brindle_router_url, router, id, names(values), unname(values))
}

# The values of `params` as a named character vector of UTF-8 texts.
url_values <- function(params) {
  if (length(params) == 0L && (is.null(params) || is.list(params) || is.atomic(params))) {
    return(stats::setNames(character(), character()))
  }
  if (!is.list(params) && !is.character(params) && !is.numeric(params)) {
    stop("`params` must be a named list of values, such as list(id = 42)", call. = FALSE)
  }
  keys <- names(params)
  if (is.null(keys) || anyNA(keys) || !all(nzchar(keys))) {
    stop("every value in `params` must be named by its parameter", call. = FALSE)
  }
  twice <- keys[duplicated(keys)]
  if (length(twice) > 0L) {
    stop(sprintf("`params` has more than one value for `%s`", twice[[1L]]), call. = FALSE)
  }
  values <- vapply(seq_along(params), function(i) url_value(params[[i]], keys[[i]]), "")
  stats::setNames(values, keys)
}

url_value <- function(value, key) {
  if (!(is.character(value) || is.numeric(value)) || length(value) != 1L || is.na(value)) {
    stop(sprintf("the value for `%s` must be a single string or number, not NA", key), call. = FALSE)
  }
  if (is.numeric(value)) {
    if (!is.finite(value)) stop(sprintf("the value for `%s` must be a finite number", key), call. = FALSE)
    return(format(value, scientific = FALSE, digits = 15L, trim = TRUE))
  }
  # Only latin1 is translated: other bytes are taken to be UTF-8, as R takes them.
  if (Encoding(value) == "latin1") value <- enc2utf8(value)
  if (!validUTF8(value)) stop(sprintf("the value for `%s` is not valid UTF-8", key), call. = FALSE)
  value
}
