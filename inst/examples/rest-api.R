# A small REST API for a bookshelf, served with httpuv and routed by brindle.
#
# Each HTTP method has a router of its own. A route's handler id names one of
# the functions in `handlers`, and the values the route's parameters capture
# reach that function, percent-decoded, as arguments of the same names. The
# answers follow the recipe in the "Serving HTTP" section of ?brindle:
# - a path that no router knows gets 404; one that another method's router
#   knows gets 405, with an Allow header that names those methods;
# - HEAD is answered as GET, with the same headers and no body;
# - a path that differs from a route only by a final "/" is redirected
#   (301, or 308 for methods other than GET and HEAD) to the form that has
#   the route;
# - an error in a handler is written to the server's log (standard error)
#   and answered with a 500 that says nothing of it.
#
# Run it with
#   Rscript rest-api.R [port] [host]
# (port 8080 and host 127.0.0.1 unless given; port 0 picks a free port). It
# prints the address it listens on and serves until interrupted. Then try:
#   curl http://127.0.0.1:8080/books
#   curl http://127.0.0.1:8080/books/1.txt
#   curl -I http://127.0.0.1:8080/books/1
#   curl -i http://127.0.0.1:8080/books/
#   curl http://127.0.0.1:8080/authors/George%20Eliot/books
#   curl --data 'Adam Bede' http://127.0.0.1:8080/authors/George%20Eliot/books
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
  POST = c("/authors/:author/books" = "add_book"),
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
    listed <- lapply(names(routers), function(method) paste(method, as.data.frame(routers[[method]])$pattern))
    respond(200L, as.list(unlist(listed)))
  },
  list_books = function() respond(200L, book_list(shelf$books)),
  get_book = function(id) with_book(id, function(book) respond(200L, book)),
  get_book_as = function(id, format) {
    with_book(id, function(book) {
      switch(format,
        json = respond(200L, book),
        txt = respond(200L, sprintf("%s by %s\n", book$title, book$author)),
        respond(404L, list(error = sprintf("no format '%s'", format)))
      )
    })
  },
  list_author_books = function(author) {
    respond(200L, book_list(shelf$books[shelf$books$author == author, ]))
  },
  add_book = function(author, req) {
    title <- request_text(req)
    if (is.na(title) || !nzchar(trimws(title))) {
      return(respond(400L, list(error = "send the book's title, as UTF-8 text, as the request body")))
    }
    id <- shelf$next_id
    shelf$next_id <- id + 1L
    shelf$books <- rbind(shelf$books, data.frame(id = id, title = title, author = author))
    respond(201L, find_book(as.character(id)), headers = list(Location = paste0("/books/", id)))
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

book_list <- function(books) lapply(seq_len(nrow(books)), function(i) as.list(books[i, ]))

# The router sees the path as it came, so an escaped "/" (%2F) stays inside
# its segment; only the captured values are decoded.
url_decode <- function(x) {
  if (grepl("%(?![[:xdigit:]]{2})", x, perl = TRUE)) {
    return(NA_character_)
  }
  decoded <- tryCatch(utils::URLdecode(x), error = function(e) NA_character_)
  if (is.na(decoded) || !validUTF8(decoded)) {
    return(NA_character_)
  }
  `Encoding<-`(decoded, "UTF-8")
}

request_text <- function(req) {
  body <- req$rook.input$read()
  if (any(body == 0L)) {
    return(NA_character_)
  }
  text <- rawToChar(body)
  if (!validUTF8(text)) NA_character_ else `Encoding<-`(text, "UTF-8")
}

# Just enough JSON for this API: named lists are objects, other lists arrays.
to_json <- function(x) {
  if (is.list(x) && !is.null(names(x))) {
    paste0("{", paste0(json_string(names(x)), ":", vapply(x, to_json, ""), collapse = ","), "}")
  } else if (is.list(x)) {
    paste0("[", paste(vapply(x, to_json, ""), collapse = ","), "]")
  } else if (is.numeric(x)) {
    format(x)
  } else {
    json_string(x)
  }
}

json_string <- function(x) {
  x <- gsub("([\"\\\\])", "\\\\\\1", enc2utf8(x))
  for (code in 1:31) x <- gsub(intToUtf8(code), sprintf("\\u%04x", code), x, fixed = TRUE)
  paste0("\"", x, "\"")
}

# No body at all for 204: httpuv would otherwise send an empty, compressed
# body that breaks the client's next request on the same connection.
respond <- function(status, body = NULL, headers = list()) {
  if (is.null(body)) {
    return(list(status = status, headers = headers))
  }
  if (is.character(body)) {
    text <- body
    headers[["Content-Type"]] <- "text/plain; charset=utf-8"
  } else {
    text <- paste0(to_json(body), "\n")
    headers[["Content-Type"]] <- "application/json; charset=utf-8"
  }
  list(status = status, headers = headers, body = charToRaw(enc2utf8(text)))
}

# The methods whose routers know the path; GET brings HEAD with it.
allowed_methods <- function(path) {
  allowed <- names(Filter(function(r) !is.null(router_find_handler(r, path)), routers))
  if ("GET" %in% allowed) append(allowed, "HEAD", after = match("GET", allowed)) else allowed
}

# The same path with its final "/" removed, or with one added. None for
# "/", nor for a path that starts with "//", which a client would read as
# the address of another server.
other_slash_form <- function(path) {
  if (path == "/" || startsWith(path, "//")) {
    NA_character_
  } else if (endsWith(path, "/")) {
    sub("/$", "", path)
  } else {
    paste0(path, "/")
  }
}

dispatch <- function(req) {
  path <- req$PATH_INFO
  method <- if (req$REQUEST_METHOD == "HEAD") "GET" else req$REQUEST_METHOD
  router <- routers[[method]]
  found <- if (!is.null(router)) router_find_handler(router, path)
  if (is.null(found)) {
    other <- other_slash_form(path)
    if (!is.null(router) && !is.na(other) && !is.null(router_find_handler(router, other))) {
      query <- req$QUERY_STRING
      query <- if (length(query) == 1 && nzchar(query)) sub("^[?]?", "?", query) else ""
      # 301 for GET and HEAD; 308 makes other methods keep method and body.
      status <- if (method == "GET") 301L else 308L
      location <- paste0(other, query)
      return(respond(status, list(location = location), headers = list(Location = location)))
    }
    allowed <- allowed_methods(path)
    if (length(allowed) > 0) {
      allow <- list(Allow = paste(allowed, collapse = ", "))
      return(respond(405L, list(error = "method not allowed"), headers = allow))
    }
    return(respond(404L, list(error = sprintf("no route for '%s'", path))))
  }
  values <- vapply(found$values, url_decode, "", USE.NAMES = FALSE)
  if (anyNA(values)) {
    return(respond(400L, list(error = "bad percent-encoding in the path")))
  }
  handler <- handlers[[found$id]]
  args <- setNames(as.list(values), found$keys)
  if ("req" %in% names(formals(handler))) args$req <- req
  do.call(handler, args)
}

# HEAD gets GET's status and headers, with the length of the body it would
# have had, and no body.
without_body <- function(response) {
  if (!is.null(response$body)) {
    response$headers[["Content-Length"]] <- as.character(length(response$body))
    response$body <- NULL
  }
  response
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
  if (req$REQUEST_METHOD == "HEAD") without_body(response) else response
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

serve <- function(port = 8080L, host = "127.0.0.1") {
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
