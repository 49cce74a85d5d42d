# The example app, run as the README runs it, answering real HTTP requests.
# The server runs in a process of its own: httpuv serves from R's event loop,
# so a request from this process to a server in this process would wait
# forever.

example_app <- function() system.file("examples", "rest-api.R", package = "brindle")

# With `code`, the app is sourced without serving, `code` runs, and then the
# app serves.
start_example_app <- function(code = NULL) {
  args <- if (is.null(code)) {
    c(example_app(), "0")
  } else {
    c("-e", sprintf("options(rest_api.serve = FALSE); source('%s'); %s; serve(0L)", example_app(), code))
  }
  # R_TESTS would make the child read R CMD check's startup file.
  processx::process$new(
    file.path(R.home("bin"), "Rscript"), args,
    stdout = "|", stderr = "2>&1", env = c("current", R_TESTS = ""), cleanup = TRUE
  )
}

# The address the app prints once it listens.
wait_for_address <- function(server, seconds = 60) {
  output <- ""
  deadline <- Sys.time() + seconds
  repeat {
    server$poll_io(200)
    output <- paste0(output, server$read_output())
    address <- regmatches(output, regexpr("http://127\\.0\\.0\\.1:[0-9]+", output))
    if (length(address) == 1) {
      return(address)
    }
    if (!server$is_alive() || Sys.time() > deadline) {
      stop("the example app did not start:\n", output, server$read_all_output(), call. = FALSE)
    }
  }
}

http <- function(method, url, body = NULL) {
  handle <- curl::new_handle(
    customrequest = method, followlocation = FALSE, timeout = 10, connecttimeout = 5, noproxy = "*",
    path_as_is = TRUE
  )
  # Without nobody, curl would wait for the body that HEAD's Content-Length announces.
  if (method == "HEAD") curl::handle_setopt(handle, nobody = TRUE)
  if (!is.null(body)) curl::handle_setopt(handle, postfields = body)
  response <- curl::curl_fetch_memory(url, handle = handle)
  headers <- curl::parse_headers_list(response$headers)
  list(
    status = response$status_code,
    body = rawToChar(response$content),
    location = headers$location,
    allow = headers$allow,
    length = headers$`content-length`
  )
}

exchange <- function(method, path, status, body, send = NULL, location = NULL, allow = NULL, length = NULL) {
  list(method = method, path = path, send = send,
       expected = list(status = status, body = body, location = location, allow = allow, length = length))
}

book_json <- function(id, title, author) sprintf('{"id":%d,"title":"%s","author":"%s"}', id, title, author)

test_that("the example REST API answers real requests as route_request() decides", {
  skip_if_not_installed("httpuv")
  skip_if_not_installed("curl")
  skip_if_not_installed("processx")
  skip_if_not_installed("jsonlite")
  server <- start_example_app()
  on.exit(server$kill(), add = TRUE)
  address <- wait_for_address(server)

  middlemarch <- book_json(1L, "Middlemarch", "George Eliot")
  silas <- book_json(2L, "Silas Marner", "George Eliot")
  bleak <- book_json(3L, "Bleak House", "Charles Dickens")
  sagan <- book_json(4L, 'Bonjour \\"tristesse\\"', "Fran\u00e7oise Sagan")
  error <- function(text) sprintf('{"error":"%s"}\n', text)
  escape <- error("the path holds a bad percent-escape")
  dots <- error('the path holds a \\".\\" or \\"..\\" segment')
  # In order: the later exchanges see what the earlier ones changed.
  exchanges <- list(
    exchange("GET", "/books", 200L, sprintf("[%s,%s,%s]\n", middlemarch, silas, bleak)),
    exchange("GET", "/books/2", 200L, paste0(silas, "\n")),
    # HEAD: GET's status and headers, no body.
    exchange("HEAD", "/books/2", 200L, "", length = as.character(nchar(silas) + 1L)),
    exchange("HEAD", "/books/9", 404L, "", length = "24"),
    # One final "/" more or less than a route: redirected to the route.
    exchange("GET", "/books/", 301L, "{\"location\":\"/books\"}\n", location = "/books"),
    exchange("HEAD", "/books/", 301L, "", location = "/books", length = "22"),
    exchange("GET", "/books/2/?x=1", 301L, "{\"location\":\"/books/2?x=1\"}\n", location = "/books/2?x=1"),
    exchange("POST", "/books/", 308L, "{\"location\":\"/books\"}\n", location = "/books"),
    exchange("DELETE", "/books/1/", 308L, "{\"location\":\"/books/1\"}\n", location = "/books/1"),
    exchange("PUT", "/books", 405L, error("method not allowed"), allow = "GET, HEAD, POST, OPTIONS"),
    exchange("PUT", "/books/1", 405L, error("method not allowed"), allow = "GET, HEAD, DELETE, OPTIONS"),
    exchange("OPTIONS", "/books", 204L, "", allow = "GET, HEAD, POST, OPTIONS"),
    exchange("GET", "/books/2.txt", 200L, "Silas Marner by George Eliot\n"),
    exchange("GET", "/books/2.xml", 404L, error("no format 'xml'")),
    exchange("GET", "/books/9", 404L, error("no book '9'")),
    # Values are decoded; an escaped slash stays inside its segment.
    exchange("GET", "/authors/Charles%20Dickens/books", 200L, sprintf("[%s]\n", bleak)),
    exchange("GET", "/authors/AC%2FDC/books", 200L, "[]\n"),
    exchange("POST", "/books", 201L, paste0(sagan, "\n"), location = "/books/4",
             send = '{"title": "Bonjour \\"tristesse\\"", "author": "Fran\u00e7oise Sagan"}'),
    exchange("GET", "/authors/Fran%C3%A7oise%20Sagan/books", 200L, sprintf("[%s]\n", sagan)),
    exchange("POST", "/books", 400L, error('send the book as JSON: {\\"title\\": \\"...\\", \\"author\\": \\"...\\"}'),
             send = "Adam Bede"),
    # Paths that cannot be served.
    exchange("GET", "/authors/%ZZ/books", 400L, escape),
    exchange("GET", "/books/%4", 400L, escape),
    exchange("GET", "/books/1%00", 400L, error("the path holds an encoded NUL (%00)")),
    exchange("GET", "/authors/%C3%28/books", 400L, error("the path does not decode to UTF-8")),
    exchange("GET", "/books/../books/1", 400L, dots),
    exchange("GET", "/books/%2e%2e/1", 400L, dots),
    # Never a redirect to another server.
    exchange("GET", "//evil.example/", 404L, error("no route for '//evil.example/'")),
    exchange("GET", "/\\evil.example/", 404L, error("no route for '/\\\\evil.example/'")),
    exchange("DELETE", "/books/2", 204L, ""),
    exchange("GET", "/books/2", 404L, error("no book '2'")),
    exchange("GET", "/books/1/pages", 404L, error("no route for '/books/1/pages'")),
    exchange("GET", "/", 200L, paste0(
      '["GET /","GET /books","GET /books/:id","GET /books/:id.:format","GET /authors/:author/books",',
      '"POST /books","DELETE /books/:id"]\n'
    ))
  )
  for (x in exchanges) {
    got <- http(x$method, paste0(address, x$path), x$send)
    expect_identical(got, x$expected, label = paste(x$method, x$path))
  }

  server$kill()
  expect_false(server$is_alive())
})

test_that("the example answers a failing handler with a 500 that keeps the error to its log", {
  skip_if_not_installed("httpuv")
  skip_if_not_installed("curl")
  skip_if_not_installed("processx")
  server <- start_example_app(paste(
    "router_add_path(routers$GET, '/boom', 'boom')",
    "handlers$boom <- function() stop('disk full at /srv/secret/shelf.db')",
    sep = "; "
  ))
  on.exit(server$kill(), add = TRUE)
  address <- wait_for_address(server)

  body <- "{\"error\":\"internal server error\"}\n"
  expect_identical(http("GET", paste0(address, "/boom")), list(
    status = 500L, body = body, location = NULL, allow = NULL, length = NULL
  ))
  expect_identical(http("HEAD", paste0(address, "/boom")), list(
    status = 500L, body = "", location = NULL, allow = NULL, length = as.character(nchar(body))
  ))
  # The other routes still answer.
  expect_identical(http("GET", paste0(address, "/books/1"))$status, 200L)

  server$poll_io(1000)
  log <- server$read_output()
  expect_match(log, "GET /boom: disk full at /srv/secret/shelf.db", fixed = TRUE)
  expect_match(log, "HEAD /boom: disk full", fixed = TRUE)
})

test_that("the example app checks its routes at start and logs what it finds", {
  skip_on_os("windows")
  skip_if_not_installed("httpuv")
  skip_if_not_installed("processx")
  # A route added under another parameter name replaces one; another that
  # a catch-all continues can never match.
  server <- start_example_app(paste(
    "router_add_path(routers$GET, '/books/:isbn', 'get_book_by_isbn')",
    "router_add_path(routers$GET, '/files/*', 'files')",
    "router_add_path(routers$GET, '/files/*/meta', 'meta')",
    sep = "; "
  ))
  on.exit(server$kill(), add = TRUE)
  log <- ""
  deadline <- Sys.time() + 60
  while (!grepl("Listening on", log) && server$is_alive() && Sys.time() < deadline) {
    server$poll_io(200)
    log <- paste0(log, server$read_output())
  }
  expect_match(log, "GET: <brindle check> 7 routes: 1 can never match, 1 replaced an earlier pattern", fixed = TRUE)
  expect_match(log, "replaced /books/:id (get_book)", fixed = TRUE)
  expect_match(log, "route 5 /files/* (files)\n    can never match", fixed = TRUE)
})
