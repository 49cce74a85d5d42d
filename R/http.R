route_request <- function(routers, method, path, dot_segments = "reject", trailing_slash = "redirect") {
  .Call(brindle_route_request, routers, method, path, dot_segments, trailing_slash)
}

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
