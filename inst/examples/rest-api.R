# A small REST API for a bookshelf, served with httpuv and routed by brindle.
#
# Each HTTP method has a router of its own, and route_request() decides what
# every request gets: a route and its decoded values, a redirect to the other
# trailing-slash form, 405 with Allow, 204 with Allow for OPTIONS, 404, or 400
# for a path that cannot be served (a bad escape, %00, a ".." segment, ...).
# A route's handler id names one of the functions in `handlers`, and its
# values reach that function as arguments of the same names; router_url()
# builds links back to routes; router_check() checks the routes at start. HEAD
# is answered as GET without the body, and an error in a handler goes to the
# server's log (standard error), the client getting a 500 that says nothing
# of it.
#
# Run it with
#   Rscript rest-api.R [port] [host]
# (port 8080 and host 127.0.0.1 unless given; port 0 picks a free port). It
# prints the address it listens on and serves until interrupted. Then try:
#   curl http://127.0.0.1:8080/books
#   curl http://127.0.0.1:8080/books/1.txt
#   curl -I http://127.0.0.1:8080/books/1
#   curl -i http://127.0.0.1:8080/books/
#   curl -i -X OPTIONS http://127.0.0.1:8080/books
#   curl http://127.0.0.1:8080/authors/George%20Eliot/books
#   curl --data '{"title": "Adam Bede", "author": "George Eliot"}' http://127.0.0.1:8080/books
#   curl -X DELETE http://127.0.0.1:8080/books/2
# Sourced with the option rest_api.serve set to FALSE, it defines everything
# and serves nothing; `serve(port, host)` then starts it.

library(brindle)

routes <- list(
  GET = c(
    "/" = "index",
    "/books" = "list_books",
    "/books/:id" = "get_book",
    "/books/:id.:format" = "get_book_as",
    "/authors/:author/books" = "list_author_books"
  ),
  POST = c("/books" = "add_book"),
  DELETE = c("/books/:id" = "delete_book")
)

routers <- lapply(routes, function(table) {
  router <- create_router()
  for (pattern in names(table)) router_add_path(router, pattern, table[[pattern]])
  router
})

shelf <- new.env()
shelf$books <- data.frame(
  id = 1:3,
  title = c("Middlemarch", "Silas Marner", "Bleak House"),
  author = c("George Eliot", "George Eliot", "Charles Dickens")
)
shelf$next_id <- 4L

handlers <- list(
  # The routers list their own routes.
  index = function() {
    respond(200L, unlist(lapply(names(routers), function(m) paste(m, as.data.frame(routers[[m]])$pattern))))
  },
  list_books = function() respond(200L, shelf$books),
  get_book = function(id) with_book(id, function(book) respond(200L, book)),
  get_book_as = function(id, format) {
    with_book(id, function(book) {
      switch(format,
        json = respond(200L, book),
        txt = respond(200L, text = sprintf("%s by %s\n", book$title, book$author)),
        respond(404L, list(error = sprintf("no format '%s'", format)))
      )
    })
  },
  list_author_books = function(author) respond(200L, shelf$books[shelf$books$author == author, ]),
  add_book = function(req) {
    book <- request_book(req)
    if (is.null(book)) {
      return(respond(400L, list(error = "send the book as JSON: {\"title\": \"...\", \"author\": \"...\"}")))
    }
    id <- shelf$next_id
    shelf$next_id <- id + 1L
    shelf$books <- rbind(shelf$books, data.frame(id = id, title = book$title, author = book$author))
    link <- router_url(routers$GET, "get_book", list(id = id))
    respond(201L, find_book(id), headers = list(Location = link))
  },
  delete_book = function(id) {
    with_book(id, function(book) {
      shelf$books <- shelf$books[shelf$books$id != book$id, ]
      respond(204L)
    })
  }
)

find_book <- function(id) {
  row <- match(id, as.character(shelf$books$id))
  if (is.na(row)) NULL else as.list(shelf$books[row, ])
}

with_book <- function(id, answer) {
  book <- find_book(id)
  if (is.null(book)) respond(404L, list(error = sprintf("no book '%s'", id))) else answer(book)
}

# The book that a request's body describes, or NULL.
request_book <- function(req) {
  book <- tryCatch(jsonlite::fromJSON(rawToChar(req$rook.input$read())), error = function(e) NULL)
  is_text <- function(x) is.character(x) && length(x) == 1 && !is.na(x) && validUTF8(x) && nzchar(trimws(x))
  if (is.list(book) && is_text(book$title) && is_text(book$author)) book[c("title", "author")] else NULL
}

# A body of JSON, or of `text`. No body at all for 204: httpuv would
# otherwise send an empty, compressed body that breaks the client's next
# request on the same connection.
respond <- function(status, body = NULL, headers = list(), text = NULL) {
  if (!is.null(body)) {
    text <- paste0(jsonlite::toJSON(body, auto_unbox = TRUE, dataframe = "rows"), "\n")
    headers[["Content-Type"]] <- "application/json; charset=utf-8"
  } else if (!is.null(text)) {
    headers[["Content-Type"]] <- "text/plain; charset=utf-8"
  } else {
    return(list(status = status, headers = headers))
  }
  list(status = status, headers = headers, body = charToRaw(enc2utf8(text)))
}

dispatch <- function(req) {
  decision <- route_request(routers, req$REQUEST_METHOD, req$PATH_INFO)
  allow <- list(Allow = paste(decision$allow, collapse = ", "))
  switch(as.character(decision$status),
    "200" = {
      handler <- handlers[[decision$id]]
      args <- decision$params
      if ("req" %in% names(formals(handler))) args$req <- req
      do.call(handler, args)
    },
    "204" = respond(204L, headers = allow),
    "301" = ,
    "308" = {
      query <- req$QUERY_STRING
      location <- paste0(decision$location, if (length(query) == 1 && nzchar(query)) sub("^[?]?", "?", query))
      respond(decision$status, list(location = location), headers = list(Location = location))
    },
    "405" = respond(405L, list(error = "method not allowed"), headers = allow),
    "400" = respond(400L, list(error = decision$error)),
    respond(404L, list(error = sprintf("no route for '%s'", req$PATH_INFO)))
  )
}

app <- list(call = function(req) {
  response <- tryCatch(dispatch(req), error = function(e) {
    # The error's text is for the log, not for the client.
    message(sprintf(
      "%s %s %s: %s", format(Sys.time(), "%Y-%m-%dT%H:%M:%S"),
      req$REQUEST_METHOD, req$PATH_INFO, conditionMessage(e)
    ))
    respond(500L, list(error = "internal server error"))
  })
  # HEAD gets GET's status and headers, with the length of the body it would
  # have had, and no body.
  if (req$REQUEST_METHOD == "HEAD" && !is.null(response$body)) {
    response$headers[["Content-Length"]] <- as.character(length(response$body))
    response$body <- NULL
  }
  response
})

# Port 0: try random unprivileged ports until one is free.
start_server <- function(host, port) {
  if (port != 0L) {
    return(httpuv::startServer(host, port, app))
  }
  for (attempt in 1:50) {
    port <- sample(20000:60000, 1)
    server <- tryCatch(httpuv::startServer(host, port, app, quiet = TRUE), error = function(e) NULL)
    if (!is.null(server)) {
      return(server)
    }
  }
  stop("found no free port")
}

# Routes that no path reaches, or that silently replaced others, are
# mistakes in the tables above: router_check() finds them, and the log shows
# them before the server starts.
check_routes <- function() {
  for (method in names(routers)) {
    check <- router_check(routers[[method]])
    if (any(!check$reachable %in% TRUE | !is.na(check$replaced))) {
      message(method, ": ", paste(format(check), collapse = "\n"))
    }
  }
  message(sprintf("Checked the routes of %s", paste(names(routers), collapse = ", ")))
}

serve <- function(port = 8080L, host = "127.0.0.1") {
  check_routes()
  server <- start_server(host, port)
  cat(sprintf("Listening on http://%s:%d\n", host, server$getPort()))
  flush(stdout())
  tryCatch(
    repeat httpuv::service(1000),
    interrupt = function(e) cat("Stopped\n"),
    finally = httpuv::stopServer(server)
  )
}

if (!isFALSE(getOption("rest_api.serve"))) {
  args <- commandArgs(trailingOnly = TRUE)
  port <- if (length(args) >= 1) suppressWarnings(as.integer(args[[1]])) else 8080L
  host <- if (length(args) >= 2) args[[2]] else "127.0.0.1"
  if (is.na(port) || port < 0L || port > 65535L) stop("the port must be a number from 0 to 65535")
  serve(port, host)
}
