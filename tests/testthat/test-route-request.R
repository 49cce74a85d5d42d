# route_request(): the HTTP answer to one request, from one router per method.

shelf_routers <- function(...) {
  routes <- list(
    GET = c("/books" = "list_books", "/books/:id" = "get_book", "/files/*" = "get_file",
            "/authors/:author/books" = "author_books", "/*.example" = "site",
            # Text after a parameter that can end it inside an escape, or
            # inside an encoded character.
            "/hex/:a\\2F" = "hex", "/utf/:a\\%A9" = "utf"),
    POST = c("/books" = "add_book"),
    DELETE = c("/books/:id" = "delete_book"),
    ...
  )
  lapply(routes, function(table) {
    router <- create_router()
    for (pattern in names(table)) router_add_path(router, pattern, table[[pattern]])
    router
  })
}

answer <- function(status, id = NULL, pattern = NULL, params = NULL, allow = NULL, location = NULL, error = NULL) {
  list(status = status, id = id, pattern = pattern, params = params, allow = allow, location = location,
       error = error)
}
found <- function(id, pattern, params = list()) {
  answer(200L, id, pattern, if (length(params) == 0L) setNames(list(), character()) else params)
}
bad <- function(error) answer(400L, error = error)
request <- function(method, path, expected) list(method = method, path = path, expected = expected)

expect_answers <- function(routers, requests, ...) {
  for (r in requests) {
    expect_identical(route_request(routers, r$method, r$path, ...), r$expected,
                     label = paste(r$method, encodeString(r$path)))
  }
}

escape <- "the path holds a bad percent-escape"
dots <- "the path holds a \".\" or \"..\" segment"
not_utf8 <- "the path does not decode to UTF-8"
dot_value <- "a value in the path is \".\" or \"..\", or holds one between slashes"

test_that("each request gets its status, route, decoded values, Allow and Location", {
  expect_answers(shelf_routers(), list(
    request("GET", "/books", found("list_books", "/books")),
    request("GET", "/books/7", found("get_book", "/books/:id", list(id = "7"))),
    request("HEAD", "/books/7", found("get_book", "/books/:id", list(id = "7"))),
    request("POST", "/books", found("add_book", "/books")),
    # The other trailing-slash form: 301 for GET and HEAD, 308 keeps the method.
    request("GET", "/books/", answer(301L, location = "/books")),
    request("HEAD", "/books/", answer(301L, location = "/books")),
    request("POST", "/books/", answer(308L, location = "/books")),
    request("DELETE", "/books/7/", answer(308L, location = "/books/7")),
    request("GET", "/books/a b/", answer(301L, location = "/books/a%20b")),
    request("PUT", "/books", answer(405L, allow = c("GET", "HEAD", "POST", "OPTIONS"))),
    request("PUT", "/books/7", answer(405L, allow = c("GET", "HEAD", "DELETE", "OPTIONS"))),
    request("DELETE", "/books", answer(405L, allow = c("GET", "HEAD", "POST", "OPTIONS"))),
    request("OPTIONS", "/books", answer(204L, allow = c("GET", "HEAD", "POST", "OPTIONS"))),
    request("OPTIONS", "/books/", answer(308L, location = "/books")),
    request("OPTIONS", "*", answer(204L, allow = c("GET", "HEAD", "POST", "DELETE", "OPTIONS"))),
    request("OPTIONS", "/nowhere", answer(404L)),
    request("GET", "/nowhere", answer(404L)),
    request("PATCH", "/nowhere", answer(404L)),
    # Values are decoded; the path is matched as it came.
    request("GET", "/books/Middlemarch%20II", found("get_book", "/books/:id", list(id = "Middlemarch II"))),
    request("GET", "/authors/AC%2FDC/books", found("author_books", "/authors/:author/books", list(author = "AC/DC"))),
    request("GET", "/books/caf%C3%A9%e2%82%ac", found("get_book", "/books/:id", list(id = "caf\u00e9\u20ac"))),
    request("GET", "/books/caf\u00e9", found("get_book", "/books/:id", list(id = "caf\u00e9"))),
    request("GET", "/books/a+b%2B", found("get_book", "/books/:id", list(id = "a+b+"))),
    request("GET", "/files/css/a%3Fb%23c", found("get_file", "/files/*", list(`*1` = "css/a?b#c"))),
    # Paths that cannot be served.
    request("GET", "/books/%ZZ", bad(escape)),
    request("GET", "/books/%4", bad(escape)),
    request("GET", "/books/50%", bad(escape)),
    request("GET", "/books/%zz/x", bad(escape)),
    request("GET", "/books/1%00", bad("the path holds an encoded NUL (%00)")),
    request("GET", "/books/%C3%28", bad(not_utf8)),
    request("GET", "/books/%C3", bad(not_utf8)),
    request("GET", "/books/%ED%A0%80", bad(not_utf8)),
    request("GET", "/hex/x%2F", bad(escape)),
    request("GET", "/hex/x2F", found("hex", "/hex/:a\\2F", list(a = "x"))),
    request("GET", "/utf/x%C3%A9", bad(not_utf8)),
    request("GET", paste0("/books/", bytes(0xe9)), bad(not_utf8)),
    request("GET", "/files/../etc/passwd", bad(dots)),
    request("GET", "/files/%2e%2e/etc/passwd", bad(dots)),
    request("GET", "/files/.%2E", bad(dots)),
    request("GET", "/files/a/./b", bad(dots)),
    request("GET", "/files/..", bad(dots)),
    request("GET", "/files/a%2F..%2Fb", bad(dots)),
    request("GET", "/files/a%5C..%5Cb", bad(dots)),
    request("GET", "/books/a\tb", bad("the path holds a control character")),
    request("GET", "books", bad("the path does not begin with \"/\"")),
    request("GET", "", bad("the path does not begin with \"/\"")),
    request("OPTIONS", "/files/%ZZ", bad(escape)),
    # Dots inside a segment are text, unless a value is made of them.
    request("GET", "/files/.../a..b/.x", found("get_file", "/files/*", list(`*1` = ".../a..b/.x"))),
    request("GET", "/...example", bad(dot_value)),
    request("GET", "/%2e.example", bad(dot_value)),
    # Never a location that a browser reads as another server.
    request("GET", "/good.example/", answer(301L, location = "/good.example")),
    request("GET", "//evil.example/", answer(404L)),
    request("GET", "/\\evil.example/", answer(404L)),
    request("POST", "//evil.example/", answer(404L))
  ))
})

test_that("options: RFC 3986 removal of dot segments, and no trailing-slash redirect", {
  routers <- shelf_routers()
  expect_answers(routers, dot_segments = "remove", list(
    request("GET", "/files/a/../b", found("get_file", "/files/*", list(`*1` = "b"))),
    request("GET", "/books/./7", found("get_book", "/books/:id", list(id = "7"))),
    request("GET", "/books/x/%2E%2e/7", found("get_book", "/books/:id", list(id = "7"))),
    request("GET", "/../books", found("list_books", "/books")),
    request("GET", "/books/7/..", answer(301L, location = "/books")),
    # An encoded slash is not a segment's end, so these dots stay, and are refused.
    request("GET", "/files/a%2F..%2Fb", bad(dots)),
    request("GET", "/files/..%5Cb", bad(dots))
  ))
  expect_answers(routers, trailing_slash = "strict", list(
    request("GET", "/books/", answer(404L)),
    request("POST", "/books/", answer(404L)),
    request("GET", "/books", found("list_books", "/books"))
  ))
})

test_that("HEAD and OPTIONS go to routers of their own when there are some", {
  routers <- shelf_routers(HEAD = c("/books" = "head_books"), OPTIONS = c("/books" = "cors"))
  expect_answers(routers, list(
    request("HEAD", "/books", found("head_books", "/books")),
    # GET no longer brings HEAD with it.
    request("HEAD", "/books/7", answer(405L, allow = c("GET", "DELETE", "OPTIONS"))),
    request("OPTIONS", "/books", modifyList(found("cors", "/books"),
                                            list(allow = c("GET", "POST", "HEAD", "OPTIONS")))),
    request("OPTIONS", "/books/7", answer(204L, allow = c("GET", "DELETE", "OPTIONS")))
  ))
  expect_identical(route_request(list(), "GET", "/"), answer(404L))
  expect_identical(route_request(list(), "OPTIONS", "*"), answer(204L, allow = "OPTIONS"))
})

test_that("bad arguments are errors that name them", {
  routers <- shelf_routers()
  shape <- "`routers` must be a list of routers named by HTTP method, such as list(GET = create_router())"
  path <- "`path` must be a single string: the request's path, still percent-encoded"
  cases <- list(
    list(quote(route_request(routers$GET, "GET", "/")), shape),
    list(quote(route_request(list(create_router()), "GET", "/")), shape),
    list(quote(route_request(setNames(list(create_router()), NA), "GET", "/")), shape),
    list(quote(route_request(list(GET = 1), "GET", "/")), "`routers$GET` is not a router: Expected ExternalPtr got Doubles"),
    list(quote(route_request(list(GET = saved_handle()), "GET", "/")), paste(
      "`routers$GET` is not a router: expected non-null pointer in externalptr,",
      "instead ExternalPtr.set_class([\"BrindleRouter\"])")),
    list(quote(route_request(list(GET = create_router(), GET = create_router()), "GET", "/")),
         "`routers` has more than one router for \"GET\""),
    list(quote(route_request(routers, NA_character_, "/")), "`method` must be a single string, such as \"GET\""),
    list(quote(route_request(routers, "GET", NA_character_)), path),
    list(quote(route_request(routers, "GET", c("/a", "/b"))), path),
    list(quote(route_request(routers, "GET", 1)), path),
    list(quote(route_request(routers, "GET", "/", dot_segments = "allow")), "`dot_segments` must be \"reject\" or \"remove\""),
    list(quote(route_request(routers, "GET", "/", trailing_slash = TRUE)),
         "`trailing_slash` must be \"redirect\" or \"strict\"")
  )
  for (case in cases) expect_error_message(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

# Paths made of pieces that matter to the rules, and random bytes, up to 64 KB.
random_path <- function() {
  pieces <- c("/", "/", "//", "/\\", "\\", ".", "..", "%2e", "%2E", "%2F", "%5C", "%", "%4", "%ZZ", "%00", "%C3%A9",
              "%C3", "%A9", "%e2%82%ac", "%20", "books", "files", "7", "evil.example", "\u00e9", "?", "#", " ", "+")
  n <- sample(0:12, 1)
  parts <- vapply(seq_len(n), function(i) {
    if (runif(1) < 0.2) rawToChar(as.raw(sample(1:255, sample(1:3, 1), replace = TRUE))) else sample(pieces, 1)
  }, "")
  path <- paste(parts, collapse = "")
  if (runif(1) < 0.7) path <- paste0("/", path)
  # Near the routes, where redirects and 405s are.
  if (runif(1) < 0.3) path <- paste0(sample(c("/books", "/books/7", "/files/", "/authors/x/books"), 1), path)
  if (runif(1) < 0.3) path <- paste0(path, sample(c("/", ".example", ".example/"), 1))
  if (runif(1) < 0.02) path <- paste0(path, strrep(sample(c("a", "%41", "/", "%C3%A9", ".."), 1), sample(1e3:2e4, 1)))
  path
}

# What is wrong with an answer to a request, or NULL.
answer_problem <- function(got, routers, method, dot_segments) {
  if (!identical(names(got), c("status", "id", "pattern", "params", "allow", "location", "error"))) {
    return("fields")
  }
  status <- got$status
  if (!status %in% c(200L, 204L, 301L, 308L, 400L, 404L, 405L)) return("status")
  if (status == 200L) {
    values <- as.character(unlist(got$params))
    if (!is.character(got$id) || !all(validUTF8(values))) return("id or values")
    # No value holds a "." or ".." segment, however it was encoded.
    if (any(unlist(strsplit(values, "[/\\\\]")) %in% c(".", ".."))) return("dot segment in a value")
  } else if (status %in% c(301L, 308L)) {
    if ((status == 301L) != (method %in% c("GET", "HEAD"))) return("redirect status")
    if (!grepl("^/([^/\\\\]|$)", got$location) || grepl("[^!-~]", got$location, useBytes = TRUE)) {
      return("location")
    }
    # The location is the route's own form.
    again <- route_request(routers, method, got$location, dot_segments = dot_segments)
    if (!again$status %in% c(200L, 204L)) return("location not found")
  } else if (status %in% c(204L, 405L)) {
    if (!identical(utils::tail(got$allow, 1), "OPTIONS")) return("allow")
  } else if (status == 400L) {
    if (!is.character(got$error)) return("error")
  }
  NULL
}

test_that("any string path gets one of the answers, never an error", {
  routers <- shelf_routers()
  methods <- c("GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "")
  set.seed(21)
  problems <- character()
  statuses <- integer()
  for (i in 1:3000) {
    method <- sample(methods, 1)
    path <- random_path()
    dot_segments <- sample(c("reject", "remove"), 1)
    trailing_slash <- sample(c("redirect", "strict"), 1)
    got <- route_request(routers, method, path, dot_segments = dot_segments, trailing_slash = trailing_slash)
    problem <- answer_problem(got, routers, method, dot_segments)
    if (!is.null(problem)) {
      problems <- c(problems, paste(problem, method, encodeString(path), dot_segments, trailing_slash))
    }
    statuses <- c(statuses, got$status)
  }
  expect_identical(problems, character())
  # The paths reach every answer.
  expect_setequal(statuses, c(200L, 204L, 301L, 308L, 400L, 404L, 405L))
})

test_that("a 64 KB path is checked and its value decoded", {
  routers <- shelf_routers()
  long <- strrep("%C3%A9", 64 * 1024 / 6)
  got <- route_request(routers, "GET", paste0("/files/", long))
  expect_identical(got$params[[1]], strrep("\u00e9", 64 * 1024 / 6))
  expect_identical(route_request(routers, "GET", paste0("/files/", long, "%"))$status, 400L)
})
