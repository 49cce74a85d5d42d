# router_url(): the path of a route, filled with values, that routes back.

url_router <- function() router_with(
  c("/users/:id", "/users/:id/posts/:post", "/files/*", "/src/:path+", "/docs/:page*", "/:name.:ext",
    "/:a-:b/pair", "/archive/:year/:slug?", "/books", "/shelf/:shelf/books", "/users/new", "/off/%2:code"),
  c("user", "post", "file", "src", "doc", "named", "pair", "archive", "books", "books", "new_user", "off")
)

test_that("values are encoded by the kind of their parameter", {
  r <- url_router()
  cases <- list(
    list("user", list(id = "42"), "/users/42"),
    list("user", list(id = 42), "/users/42"),
    list("user", list(id = 1e6), "/users/1000000"),
    list("user", list(id = "a b/c?d#e%f"), "/users/a%20b%2Fc%3Fd%23e%25f"),
    list("user", list(id = "caf\u00e9"), "/users/caf%C3%A9"),
    list("user", list(id = "x+y:z@w!$&'()*,;="), "/users/x+y:z@w!$&'()*,;="),
    list("post", list(id = "ada", post = "7"), "/users/ada/posts/7"),
    # A catch-all keeps its slashes.
    list("file", list(`*1` = "css/a b.css"), "/files/css/a%20b.css"),
    list("file", list(), "/files/"),
    list("src", list(path = "a/b"), "/src/a/b"),
    list("doc", list(page = ""), "/docs/"),
    # A value that holds the text after it would end there.
    list("named", list(name = "a.b", ext = "tar.gz"), "/a%2Eb.tar.gz"),
    list("pair", list(a = "x-y", b = "z-w"), "/x%2Dy-z-w/pair"),
    list("archive", list(year = "2024"), "/archive/2024/"),
    list("archive", list(year = "2024", slug = "a/b"), "/archive/2024/a%2Fb"),
    # Routes that share an id: the first added that takes the names given.
    list("books", list(), "/books"),
    list("books", list(shelf = "top"), "/shelf/top/books")
  )
  for (case in cases) {
    url <- router_url(r, case[[1]], case[[2]])
    expect_identical(url, case[[3]], label = paste(case[[1]], deparse(case[[2]])))
    got <- route_request(list(GET = r), "GET", url)
    expect_identical(got$id, case[[1]])
  }
  expect_identical(router_url(r, "books", NULL), "/books")
  expect_identical(router_url(r, "user", c(id = "7")), "/users/7")
})

test_that("a value the route cannot take, or an id no route has, is an error that says which", {
  r <- url_router()
  cases <- list(
    list(quote(router_url(r, "nobody")), "no route has the handler id \"nobody\""),
    list(quote(router_url(r, "user")), "route \"/users/:id\" (handler id \"user\") needs a value for `id`"),
    list(quote(router_url(r, "user", list(id = ""))),
         "route \"/users/:id\" (handler id \"user\") needs a value for `id` that is not empty"),
    list(quote(router_url(r, "user", list(id = 1, name = "x"))),
         "route \"/users/:id\" (handler id \"user\") has no parameter `name`"),
    list(quote(router_url(r, "books", list(id = 1))), paste(
      "none of the 2 routes with the handler id \"books\" takes these values:",
      "\"/books\" has no parameter `id`; \"/shelf/:shelf/books\" has no parameter `id`")),
    list(quote(router_url(r, "user", list(id = ".."))), paste(
      "the values make the path \"/users/..\" for route \"/users/:id\", which route_request() answers",
      "with 400: the path holds a \".\" or \"..\" segment")),
    list(quote(router_url(r, "file", list(`*1` = "a/../b"))), paste(
      "the values make the path \"/files/a/../b\" for route \"/files/*\", which route_request() answers",
      "with 400: the path holds a \".\" or \"..\" segment")),
    list(quote(router_url(r, "named", list(name = ".", ext = "x"))), paste(
      "the values make the path \"/%2E.x\" for route \"/:name.:ext\", which route_request() answers",
      "with 400: the value of `name` would be \".\"")),
    # The pattern's "%2" and the value's "F" make one escape, which the value
    # would begin inside.
    list(quote(router_url(r, "off", list(code = "F"))), paste(
      "the values make the path \"/off/%2F\" for route \"/off/%2:code\", which route_request() answers",
      "with 400: the value of `code` would begin or end inside a percent-escape")),
    # Another route comes first for this path.
    list(quote(router_url(r, "user", list(id = "new"))), paste(
      "the values make the path \"/users/new\" for route \"/users/:id\", which reaches route \"/users/new\"",
      "(handler id \"new_user\") instead")),
    list(quote(router_url(r, "user", list(id = NA))), "the value for `id` must be a single string or number, not NA"),
    list(quote(router_url(r, "user", list(id = c("a", "b")))),
         "the value for `id` must be a single string or number, not NA"),
    list(quote(router_url(r, "user", list(id = Inf))), "the value for `id` must be a finite number"),
    list(quote(router_url(r, "user", list(id = bytes(0xff)))), "the value for `id` is not valid UTF-8"),
    list(quote(router_url(r, "user", list("7"))), "every value in `params` must be named by its parameter"),
    list(quote(router_url(r, "user", list(id = 1, id = 2))), "`params` has more than one value for `id`"),
    list(quote(router_url(r, "user", function() 1)), "`params` must be a named list of values, such as list(id = 42)"),
    list(quote(router_url(r, NA_character_, list())), "Must not be NA."),
    list(quote(router_url(saved_handle(), "user", list(id = 1))),
         "expected non-null pointer in externalptr, instead ExternalPtr.set_class([\"BrindleRouter\"])")
  )
  for (case in cases) expect_error_message(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

# Values drawn from characters that encoding must get right; empty only
# where the parameter may be empty, and never a "." or ".." segment, which
# route_request() refuses.
random_value <- function(may_be_empty) {
  chars <- c(" ", "/", "%", "?", "#", "\u00e9", "\u20ac", "\U1F600", "a", "Z", "0", "-", ".", "_", "~", "+", ":", "@",
             "&", "=", "\\", "\"", "<", "%2F", "%41", ";", ",")
  repeat {
    value <- paste(sample(chars, sample(if (may_be_empty) 0:8 else 1:8, 1), replace = TRUE), collapse = "")
    # Nor can a slash at either end make one with the text beside it.
    pieces <- strsplit(value, "[/\\\\]")[[1]]
    if (!any(pieces %in% c(".", "..")) && !value %in% c(".", "..") && !grepl("^[/\\\\]|[/\\\\]$", value)) return(value)
  }
}

test_that("router_url() gives a path from which route_request() reads the same route and values", {
  patterns <- c(user = "/users/:id", post = "/users/:id/posts/:post", file = "/files/*", src = "/src/:path+",
                doc = "/docs/:page*", named = "/n/:name.:ext", pair = "/p/:a-:b", archive = "/archive/:year/:slug?",
                mixed = "/m/:a/x/+/y/:b?")
  r <- router_with(patterns, names(patterns))
  routers <- list(GET = r)
  # Which parameters may be left empty or out.
  optional <- list(user = FALSE, post = c(FALSE, FALSE), file = TRUE, src = FALSE, doc = TRUE,
                   named = c(FALSE, FALSE), pair = c(FALSE, FALSE), archive = c(FALSE, TRUE),
                   mixed = c(FALSE, FALSE, TRUE))
  set.seed(2121)
  problems <- character()
  for (i in 1:1500) {
    id <- sample(names(patterns), 1)
    keys <- path_params(patterns[[id]])$keys
    values <- vapply(optional[[id]], random_value, "")
    params <- stats::setNames(as.list(values), keys)
    # An optional value is sometimes left out: it is then empty.
    dropped <- optional[[id]] & runif(length(keys)) < 0.3
    url <- router_url(r, id, params[!dropped])
    got <- route_request(routers, "GET", url)
    expected <- stats::setNames(as.list(ifelse(dropped, "", values)), keys)
    if (!identical(got$id, id) || !identical(got$params, expected)) {
      problems <- c(problems, paste(id, deparse(params), url))
    }
  }
  expect_identical(problems, character())
})
