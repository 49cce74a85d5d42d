#' List a router's routes
#'
#' Gives one row per route, in the order in which the routes were first
#' added, which is also the order of their numbers in the tree drawing (see
#' [print.BrindleRouter()]).
#'
#' Each pattern is shown as it would be written: literal \code{:}, \code{*}, \code{+} and
#' backslashes get their backslash back, and where the parser needs one to
#' end a parameter name, to keep a \code{?} from being read as a suffix or to
#' keep a parameter from forming a whole segment, a backslash is put there
#' too. Adding the listed patterns, in order, with their ids, to a new router
#' gives a router with the same routes. A pattern is the one that last set
#' its route: after \code{/users/:id} and then \code{/users/:name}, the listing shows
#' \code{/users/:name}.
#'
#' The list is read from [format_router()]'s text, which keeps no bytes
#' that are not UTF-8 in ids: there each such byte sequence comes back as
#' the character U+FFFD. Patterns and names come back byte for byte.
#' Reading takes time in proportion to the number of routes, a few seconds
#' for a hundred thousand; printing reads only the routes it shows. A
#' router whose text would
#' be larger than R's limit for one string (a table about twenty thousand
#' parameters deep) cannot be listed, and neither can a handle with no router
#' behind it (see [create_router()]): both are errors.
#'
#' @param x A router made by [create_router()].
#' @param row.names,optional Not used.
#' @param ... Not used.
#' @return A data frame with the columns `route`, the route's number (from 0,
#'   as the tree drawing shows it), `pattern`, the pattern as written, `id`,
#'   the handler id, and `keys`, a list of the parameter names of each
#'   pattern, in pattern order (unnamed ones as \code{*1}, `+2`, ...), as
#'   [router_find_handler()] reports them.
#' @seealso [print.BrindleRouter()] for the routes at a glance.
#' @examples
#' r <- create_router()
#' router_add_path(r, "/users/:id", "user")
#' router_add_path(r, "/files/*", "file")
#' router_add_path(r, "/a\\:b", "colon")
#' routes <- as.data.frame(r)
#' routes
#' routes$keys
#'
#' # An index page, or a check for patterns that clash, from the listing.
#' paste(routes$pattern, "->", routes$id)
#'
#' # The listed patterns build the same router again.
#' copy <- create_router()
#' for (i in seq_len(nrow(routes))) {
#'   router_add_path(copy, routes$pattern[[i]], routes$id[[i]])
#' }
#' identical(format_router(copy), format_router(r))
#' @export
as.data.frame.BrindleRouter <- function(x, row.names = NULL, optional = FALSE, ...) {
  table <- route_table(header_line(format_router(x)))
  routes <- data.frame(
    route = table$route,
    pattern = table$pattern,
    id = table$id,
    stringsAsFactors = FALSE
  )
  routes$keys <- table$keys
  routes
}

# The route list is the first line of the table's text:
#   Turnout { id: N, routes: [("value", [token, ...]), ...], node: 
# Values are quoted with their line breaks escaped, so the first line break
# ends it. The line is returned marked as bytes: positions in it are byte
# offsets, since a character index into a long UTF-8 text is found by
# walking it from the start.
header_line <- function(text) {
  text <- `Encoding<-`(text, "bytes")
  end <- regexpr("\n", text, fixed = TRUE, useBytes = TRUE)
  if (end < 0) stop("the router's text has no route list", call. = FALSE)
  substr(text, 1L, end - 1L)
}

# Takes the route list apart; `limit` stops after that many routes (the rest
# are only counted).
route_table <- function(header, limit = Inf) {
  prefix <- regexpr("^Turnout \\{ id: [0-9]+, routes: \\[", header, useBytes = TRUE)
  if (prefix < 0 || !endsWith(header, "], node: ")) {
    stop("the router's text does not start with its route list", call. = FALSE)
  }
  body <- substr(header, attr(prefix, "match.length") + 1L, nchar(header, "bytes") - 9L)

  # Only the values are quoted (texts in tokens are byte lists), so the
  # quoted strings split the body into routes.
  quoted <- gregexpr('"[^"\\\\]*(?:\\\\.[^"\\\\]*)*"', body, perl = TRUE, useBytes = TRUE)[[1]]
  starts <- if (quoted[[1]] < 0) integer() else as.integer(quoted)
  total <- length(starts)
  count <- as.integer(min(total, limit))
  starts <- starts[seq_len(count)]
  ends <- starts + attr(quoted, "match.length")[seq_len(count)] - 1L
  if (count == 0L) {
    return(list(route = integer(), pattern = character(), id = character(), keys = list(), total = total))
  }
  next_starts <- c(starts[-1L], if (count < total) quoted[[count + 1L]] else nchar(body, "bytes") + 1L)

  values <- unquote(substring(body, starts + 1L, ends - 1L))
  tokens <- parse_tokens(substring(body, ends + 1L, next_starts - 1L))
  list(
    route = seq_len(count) - 1L,
    pattern = write_patterns(tokens, count),
    id = values,
    keys = unname(split(tokens$text[tokens$type != "S"], factor(tokens$route[tokens$type != "S"], seq_len(count)))),
    total = total
  )
}

# A quoted value back to its text: \" \\ \n \r \t \0 and \u{hex}.
unquote <- function(x) {
  coded <- grepl("\\u{", x, fixed = TRUE)
  escaped <- !coded & grepl("\\", x, fixed = TRUE)
  if (any(escaped)) {
    # Quoted text holds no control characters (they are all escaped), so
    # "\001" can stand for an escaped backslash meanwhile.
    y <- gsub("\\\\", "\001", x[escaped], fixed = TRUE)
    y <- gsub("\\\"", "\"", y, fixed = TRUE)
    y <- gsub("\\n", "\n", y, fixed = TRUE)
    y <- gsub("\\r", "\r", y, fixed = TRUE)
    y <- gsub("\\t", "\t", y, fixed = TRUE)
    x[escaped] <- gsub("\001", "\\", y, fixed = TRUE)
  }
  if (any(coded)) {
    # Rare: one escape at a time.
    matches <- gregexpr("\\\\(u\\{[0-9a-f]+\\}|.)", x[coded], perl = TRUE, useBytes = TRUE)
    regmatches(x[coded], matches) <- lapply(regmatches(x[coded], matches), unescape)
  }
  enc2utf8_valid(x)
}

unescape <- function(escapes) {
  simple <- c("\\\"" = "\"", "\\\\" = "\\", "\\n" = "\n", "\\r" = "\r", "\\t" = "\t")
  out <- unname(simple[escapes])
  code <- startsWith(escapes, "\\u{")
  if (any(code)) {
    points <- strtoi(substr(escapes[code], 4L, nchar(escapes[code]) - 1L), 16L)
    # A character R cannot hold (a surrogate) stays as its escape.
    chars <- vapply(points, function(p) if (is.na(p)) NA_character_ else intToUtf8(p), "")
    out[code] <- `Encoding<-`(chars, "bytes")
  }
  # So does "\0": R strings hold no NUL, so no id has one.
  ifelse(is.na(out), escapes, out)
}

# Marks valid UTF-8 as such; anything else is left as bytes.
enc2utf8_valid <- function(x) {
  x <- `Encoding<-`(x, "unknown")
  valid <- validUTF8(x)
  Encoding(x[valid]) <- "UTF-8"
  x
}

# One row per token: its route (from 1), its type (S for text, N for a named
# parameter, I for an unnamed one), its text (the literal text or the
# parameter name) and, for parameters, its kind. All routes' token lists
# are read in one pass over one string: every token has one byte list, and
# every parameter one kind, in token order.
parse_tokens <- function(pieces) {
  joined <- paste(pieces, collapse = "|")
  starts <- match_positions("(?:String|Named|Index)\\(", joined)
  lists <- match_positions("(?:String\\(|Named\\(|Index\\([0-9]+, )\\K\\[[0-9, ]*\\]", joined)
  kinds <- match_positions("\\), [A-Za-z]+\\)", joined)
  # The first letter of String, Named and Index.
  type <- cut_out(joined, starts$at, starts$at)
  if (length(lists$at) != length(type) || length(kinds$at) != sum(type != "S")) {
    stop("the router's route list does not have the expected form", call. = FALSE)
  }
  kind <- rep.int(NA_character_, length(type))
  kind[type != "S"] <- cut_out(joined, kinds$at + 3L, kinds$at + kinds$length - 2L)
  separators <- match_positions("\\|", joined)$at
  list(
    route = findInterval(starts$at, separators) + 1L,
    type = type,
    text = bytes_to_text(cut_out(joined, lists$at + 1L, lists$at + lists$length - 2L)),
    kind = kind
  )
}

# substring() refuses no positions at all.
cut_out <- function(text, first, last) {
  if (length(first) == 0L) character() else substring(text, first, last)
}

# (gregexpr() with fixed = TRUE takes time quadratic in the number of
# matches in one long string; with perl = TRUE it does not.)
match_positions <- function(pattern, text) {
  found <- gregexpr(pattern, text, perl = TRUE, useBytes = TRUE)[[1]]
  if (found[[1]] < 0) {
    return(list(at = integer(), length = integer()))
  }
  list(at = as.integer(found), length = attr(found, "match.length"))
}

# Byte lists such as "47, 97" to texts, all at once: the lists are read as
# one sequence of numbers with a 0 (a byte no R string holds) after each,
# the 0s are replaced by a byte that none of the texts uses, and the bytes
# are joined into one string and split there again.
bytes_to_text <- function(lists) {
  if (length(lists) == 0L) {
    return(character())
  }
  # An empty list leaves an empty field, read as NA and dropped.
  joined <- paste0(paste(lists, collapse = ", 0, "), ", 0")
  bytes <- scan(text = joined, what = integer(), sep = ",", quiet = TRUE)
  bytes <- bytes[!is.na(bytes)]
  ends <- bytes == 0L
  separator <- which(tabulate(bytes, 255L) == 0L)[1L]
  if (is.na(separator)) {
    # Every byte is in use: one text at a time.
    token <- cumsum(ends) - ends + 1L
    texts <- vapply(split(bytes[!ends], factor(token[!ends], seq_along(lists))), function(b) rawToChar(as.raw(b)), "")
    return(enc2utf8_valid(unname(texts)))
  }
  bytes[ends] <- separator
  texts <- strsplit(rawToChar(as.raw(bytes)), rawToChar(as.raw(separator)), fixed = TRUE, useBytes = TRUE)[[1]]
  enc2utf8_valid(texts)
}

# Writes each route's tokens back as pattern text that the parser reads as
# the same tokens. Literal text is written as it stands where it can be; a
# backslash goes before it where the parser would otherwise run it into the
# text before, read its first character as part of a parameter name or as a
# `?` suffix, or read a parameter before it as a whole segment (or not).
write_patterns <- function(tokens, count) {
  type <- tokens$type
  kind <- tokens$kind
  text <- `Encoding<-`(tokens$text, "bytes")
  n <- length(type)
  if (n == 0L) {
    return(rep.int("", count))
  }
  has_prev <- c(FALSE, tokens$route[-1L] == tokens$route[-n])
  has_next <- c(has_prev[-1L], FALSE)
  shift <- function(x, empty) c(empty, x[-n])
  prev_type <- shift(type, "")
  prev_type[!has_prev] <- ""
  prev_kind <- shift(kind, "")
  prev_kind[!has_prev] <- ""

  # Text tokens by what they hold: "B" starts with a backslash, "X" is one
  # of : * +, "C" is any other single character, "M" several characters
  # none of them special, "U" anything else (no pattern gives that).
  is_text <- type == "S"
  size <- nchar(text, "bytes")
  several <- size > 1L
  several[several] <- !(size[several] <= 4L & validUTF8(text[several]) &
    nchar(`Encoding<-`(text[several], "UTF-8"), "chars", allowNA = TRUE) %in% 1L)
  category <- rep.int("", n)
  category[is_text] <- "C"
  category[is_text & several] <- "M"
  category[is_text & several & grepl("[:*+\\\\]", text, useBytes = TRUE)] <- "U"
  category[is_text & !several & text %in% c(":", "*", "+")] <- "X"
  category[is_text & startsWith(text, "\\")] <- "B"
  next_category <- c(category[-1L], "")
  next_category[!has_next] <- ""

  # After a parameter, the text's first character decides where the name
  # ends and whether the parameter forms a whole segment.
  ends_with_slash <- is_text & endsWith(text, "/")
  prev_after_slash <- c(FALSE, FALSE, ends_with_slash[seq_len(max(n - 2L, 0L))])[seq_len(n)] &
    has_prev & c(FALSE, has_prev[-n])
  verbatim_after_param <-
    !(prev_type == "N" & prev_kind == "Normal" & !grepl("^[-./~]", text, useBytes = TRUE)) &
      !(prev_kind %in% c("Optional", "ZeroOrMore") & prev_after_slash & startsWith(text, "/"))

  # V: as it stands; E: behind a backslash; U: every special one escaped.
  form <- rep.int("", n)
  form[category == "M"] <- "V"
  form[category %in% c("B", "X")] <- "E"
  form[category == "U"] <- "U"
  single <- category == "C"
  form[single] <- "V"
  form[single & prev_type %in% c("N", "I") & !verbatim_after_param] <- "E"
  # Text made of several characters begins a token only after an escaped
  # character.
  form[single & next_category == "M"] <- "E"
  # Text after text: the earlier must end where the later begins. Such runs
  # come only from escapes and are short; each depends on the one before.
  for (i in which(single & prev_type == "S" & next_category != "M")) {
    form[[i]] <- if (form[[i - 1L]] == "E" && category[[i - 1L]] != "B") "V" else "E"
  }

  written <- text
  escaped <- form == "E"
  written[escaped] <- paste0("\\", text[escaped])
  loose <- form == "U"
  written[loose] <- gsub("([:*+\\\\])", "\\\\\\1", text[loose], useBytes = TRUE)
  suffix <- c(Normal = "", Optional = "?", OptionalSegment = "?", OneOrMore = "+", ZeroOrMore = "*", ZeroOrMoreSegment = "*")
  named <- type == "N"
  written[named] <- paste0(":", text[named], suffix[kind[named]])
  unnamed <- type == "I"
  written[unnamed] <- substr(text[unnamed], 1L, 1L)
  join_by_route(written, tokens$route, count)
}

# Pastes each route's pieces together, all routes in one pass: a byte that
# no piece holds ends each route, and the joined text is split there.
join_by_route <- function(pieces, route, count) {
  pieces <- `Encoding<-`(pieces, "bytes")
  separator <- NA_character_
  for (byte in c(1:31, 127:255)) {
    candidate <- `Encoding<-`(rawToChar(as.raw(byte)), "bytes")
    if (!any(grepl(candidate, pieces, fixed = TRUE, useBytes = TRUE))) {
      separator <- candidate
      break
    }
  }
  if (is.na(separator)) {
    joined <- vapply(split(pieces, factor(route, seq_len(count))), paste, "", collapse = "", USE.NAMES = FALSE)
    return(enc2utf8_valid(joined))
  }
  items <- c(pieces, rep.int(separator, count))
  order_key <- order(c(route, seq_len(count)), c(seq_along(pieces), rep.int(Inf, count)), method = "radix")
  joined <- paste(items[order_key], collapse = "")
  patterns <- strsplit(joined, separator, fixed = TRUE, useBytes = TRUE)[[1]]
  enc2utf8_valid(patterns)
}
